// A password given in a connection string on the command line must not show
// in the process's title (ps, /proc/PID/cmdline) nor in a message about the
// command line.  Only the payroll database argument takes a connection
// string, and only as a postgresql:// or postgres:// URI: one given to any
// other option, as a file's path or a code, or given as the database in
// another form (POSTGRESQL://, host=h password=secret) that would be taken
// for a SQLite file's path, is refused, and shown masked.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "outside/engines/postgres/uri_masking.h"

namespace host {

// Overwrites every argument that looks like a connection string with its
// masked form; the passwords it held.
std::vector<std::string> mask_uri_arguments(int argc, char** argv);

// The message refusing the first value of the parsed command line `tarvos`
// that looks like a connection string where none is taken; none when every
// value is what its option takes.
std::optional<std::string> connection_string_refusal(const CLI::App& tarvos);

// The payroll database argument as a parent process hands it down
// (host/diff/dry_run_child.h): when the environment variable
// TARVOS_DATABASE_FD names a descriptor, `argument` (the masked form the
// command line holds) is replaced by what the descriptor holds; the
// variable is cleared and the descriptor closed at once, so that nothing
// this process starts inherits them.  Its passwords are among those
// mask_uri_arguments returns.  Throws std::runtime_error when the
// descriptor cannot be read.
void take_handed_down_database(std::string& argument);

// `text` with each of `passwords` replaced by ***.
using outside::without_passwords;

}  // namespace host
