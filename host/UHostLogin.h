#pragma once
// The program's start on its database: the connection (refused for a database of another version
// than the program's), the login asked for on the command line (a role of the user's own decides
// the login on the server instead), and the system data module with its key snippets.

class QString;
class TDM1;
class TVoskDM_Dunmere;

namespace UHostLogin {

TVoskDM_Dunmere* Login(TDM1& dm, const QString& conninfo, const QString& login);

} // namespace UHostLogin
