#pragma once
// What the installation the program runs in is.

namespace Uvoskrtl::Utils {

// A developer's installation: the environment variable KORVEX_DEVELOP_SYSTEM is set to anything
// but empty, "0" or "false". Developers get details and hints in headers, menus and messages that
// users do not. A property of the machine, not of the database: a database shared with users
// must not show them what only developers are meant to see.
bool IsDevelopSystem();

} // namespace Uvoskrtl::Utils
