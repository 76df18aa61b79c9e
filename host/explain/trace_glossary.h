// The labels the trace lines show, each with what its value is and what it
// means in plain words for a payroll officer who does not know the payroll
// dictionary: one table, looked up by the label without its blanks.
#pragma once

#include <span>
#include <string_view>

namespace host {

// What follows a label on a trace line.
enum class TraceValue {
  figure,  // a number or a date: never holds a blank, may be empty (no date)
  text,    // a code or a setting as stored: may hold blanks
  none,    // nothing: the label is a note of its own
};

struct TraceLabel {
  std::string_view label;  // as the line shows it, without its leading and trailing blanks
  TraceValue value;
  std::string_view meaning;
  // Where the line is written, for a label whose value means something else
  // there than on its other lines (empty: wherever else it stands).
  std::string_view moment = {};
};

// The line written before the installment check sets PAGAR#.
inline constexpr std::string_view before_the_due_test = "before the due test";

// Every label of the trace, in the order the run first shows them.
std::span<const TraceLabel> trace_labels();

// The entry of `label` (without its blanks) on a line written at `moment`;
// nullptr when the table has none.
const TraceLabel* trace_label(std::string_view label, std::string_view moment = {});

}  // namespace host
