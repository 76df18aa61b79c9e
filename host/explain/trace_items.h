// A trace record cut into its labelled values for the officer: a new item
// begins at every payroll name (a word holding ':' or ending in '$' or '#',
// as MSP:EMPLEADO, DiasP$, PAGAR#) and runs to the next one, so that a label
// of several words (CMP:Cpto_K concepto capital) stays with its value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

std::vector<std::string> trace_items(std::string_view record);

}  // namespace host
