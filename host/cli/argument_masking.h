// A password given in a postgresql:// URI on the command line must not show
// in the process's title (ps, /proc/PID/cmdline) nor in a message about the
// command line.
#pragma once

#include <string>
#include <vector>

#include "outside/engines/postgres/uri_masking.h"

namespace host {

// Overwrites every postgresql:// argument with its masked form; the
// passwords it held.
std::vector<std::string> mask_uri_arguments(int argc, char** argv);

// `text` with each of `passwords` replaced by ***.
using outside::without_passwords;

}  // namespace host
