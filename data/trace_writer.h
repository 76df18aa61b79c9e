// The run's trace: lines appended to the trace file RRU while the trace
// switch Loc.Debug is not blank.  Every tracing step tests the switch itself
// before it composes its line, so that a switch changed in the middle of a
// run takes effect at the next line.
#pragma once

#include <string>
#include <string_view>

#include "data/working_state.h"

// Tracing is on while the trace switch is not blank.
bool tracing(const WorkingState& Loc);

// " MSP:EMPLEADO " and the employee code as stored: how most lines start.
std::string employee_items();

// The loan number and the employee code, both clipped, joined by
// " empleado ": how the notes of a skipped installment or interest name the loan.
std::string loan_and_employee_items();

// Stores the composed line into RRU:Linea (cut to 1500 characters, padded
// with blanks) and appends the record to RRU.  A failed append loses the line.
void write_trace_line(std::string_view text);
