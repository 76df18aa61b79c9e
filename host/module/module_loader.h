// Finds the deduction module beside the tarvos command and binds its one
// exported procedure, TARVOS in version node F.
#pragma once

#include <string>

namespace host {

using DeductionProcedure = void (*)();

// Loads libtarvos.so from the folder of the running program (once per
// process) and returns TARVOS@F; throws std::runtime_error when it cannot.
DeductionProcedure load_deduction_module();

// The folder the running program was started from.
std::string program_folder();

}  // namespace host
