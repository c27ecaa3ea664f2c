#pragma once
// The database's version as the program understands it: the migrations of db/migrations that were
// there when the program was built. A database made or upgraded by korvex-db records every
// migration it applied (table korvex_migration).

#include <QList>
#include <QString>

class TVoskDatabase;

namespace Dunmere {

// The numbers of the migrations this build knows, ascending.
const QList<int>& KnownMigrations();

// Refuses, with the German message naming the administration command, a database that is not
// set up, lacks a migration this program knows (older) or has one it does not know (newer), and a
// role that is none of the program's users there.
// Returns, for the log, what is missing of the superuser's step (the event trigger that counts
// the schema's changes), empty when nothing is: without it the program works the same and only
// keeps fewer statements prepared, so its users are not locked out for it.
QString CheckDatabaseVersion(TVoskDatabase& db);

} // namespace Dunmere
