// The run's trace: lines appended to the trace file RRU while the trace
// switch Loc.Debug is not blank.  Every tracing step tests the switch itself
// before it composes its line, so that a switch changed in the middle of a
// run takes effect at the next line.  A line is composed item by item: a
// label exactly as the line shows it, blanks included, then its value.
#pragma once

#include <string>
#include <string_view>

#include "data/working_state.h"

// Tracing is on while the trace switch is not blank.
bool tracing(const WorkingState& Loc);

// Appends one item to the line being composed: `label`, then `value`.
void add_trace_item(std::string& line, std::string_view label, std::string_view value);

// " MSP:EMPLEADO " and the employee code as stored: how most lines start.
std::string employee_items();

// `label` with the loan number, then " empleado " with the employee code,
// both clipped: how the notes of a skipped installment or interest name the
// loan.
void add_loan_and_employee_items(std::string& line, std::string_view label);

// Stores the composed line into RRU:Linea (cut to 1500 characters, padded
// with blanks) and appends the record to RRU.  A failed append loses the line.
void write_trace_line(std::string_view text);
