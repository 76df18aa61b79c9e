// Finds the deduction module and binds its one exported procedure, TARVOS in
// version node F.
#pragma once

#include <string>

namespace host {

using DeductionProcedure = void (*)();

// The environment variable that names another build of the module.
inline constexpr const char* module_environment_variable = "TARVOS_MODULE";

// Makes `path` the module to load (the --module option); it wins over the
// environment variable.  Has no effect once the module is loaded.
void choose_deduction_module(std::string path);

// The module this process loads: the chosen one, else the one TARVOS_MODULE
// names, else the installed one relative to the program's folder
// (../lib/.../tarvos/1/libtarvos.so beside bin/), else libtarvos.so beside
// the program (a build tree); of those two, the file the link leads to
// (libtarvos.so.RELEASE).  Never throws; a path that does not exist is
// returned as it was found or named.
std::string deduction_module_path();

// Checks the module file `path` (tarvos_module_open), loads that same file
// and returns its TARVOS@F; throws std::runtime_error naming the file when it
// cannot, and then nothing of the file has run.  The module stays loaded.
DeductionProcedure load_module_file(const std::string& path);

// Loads the module deduction_module_path() names (once per process) and
// returns TARVOS@F; throws std::runtime_error when it cannot.
DeductionProcedure load_deduction_module();

// The folder the running program was started from.
std::string program_folder();

}  // namespace host
