// A trace record cut into the items it was composed of, for the officer.
// The lines the run writes are known, each as its labels in order (blanks
// included), and a record is read as one of them: a label's value runs to
// where the next label begins, a number or a date holding no blank, a code
// or a setting any text.  So a label of several words (CPR:F_Fin +
// DiasExc#) stays one label with its value, and a value that holds a
// label's text stays whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/explain/trace_glossary.h"

namespace host {

struct TraceItem {
  std::string label;  // without its blanks
  std::string value;  // without leading and trailing blanks
  const TraceLabel* entry;
  bool operator==(const TraceItem&) const = default;
};

// The items of `record` (as the trace holds it, its trailing blanks
// removed); nothing when it is not a line the run writes, or when its codes
// hold labels so that it reads as more than one.
std::optional<std::vector<TraceItem>> trace_items(std::string_view record);

}  // namespace host
