// The rules a value passes before it goes into a record field, and a run's
// deductions before they are paid, whoever hosts the module: the tarvos
// command reading the payroll database and a host of the C interface filling
// the records itself.  Each returns why the value cannot be taken, starting
// with the name of its column or field, or empty text when it can.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outside/records/records.h"

namespace outside {

// A text that must hold no control byte (0x00 to 0x1F, TAB among them, and
// 0x7F; the bytes from 0x80 up are UTF-8 text): why it cannot, naming the
// first such byte, or empty text.
std::string control_byte_refusal(std::string_view column, std::string_view text);

// A real must be finite: the payroll keeps amounts, rates and day counts.
std::string real_refusal(std::string_view column, double value);

// A run whose deductions are not all finite amounts makes a bad loan, whose
// rows are not paid: why, naming each such concept, or empty text.
std::string non_finite_deductions(const std::vector<TAB_NEntry>& rows);

}  // namespace outside
