#include "data/trace_writer.h"

#include "outside/dictionary.h"
#include "outside/runtime/text_ops.h"

#ifdef TARVOS_TRACE_ITEMS
// A build for the tests alone: the items of the line being composed on this
// thread are kept as they are added, each label and value as its length,
// ':' and its text, and every line is followed by a record "#items " of
// them ending in '.', so that a test can compare a line's items with what
// it was composed of.
namespace {
thread_local std::string composed_items;

void keep_item_text(std::string_view text) {
  composed_items += std::to_string(text.size());
  composed_items += ':';
  composed_items += text;
}
}  // namespace
#endif

bool tracing(const WorkingState& Loc) { return !runtime::is_blank(Loc.Debug.view()); }

void add_trace_item(std::string& line, std::string_view label, std::string_view value) {
  line += label;
  line += value;
#ifdef TARVOS_TRACE_ITEMS
  keep_item_text(label);
  keep_item_text(value);
#endif
}

std::string employee_items() {
  std::string items;
  add_trace_item(items, " MSP:EMPLEADO ", dictionary::MSP().EMPLEADO.view());
  return items;
}

void add_loan_and_employee_items(std::string& line, std::string_view label) {
  const MSPRecord& MSP = dictionary::MSP();
  add_trace_item(line, label, runtime::clip(MSP.N_Prestamo.view()));
  add_trace_item(line, " empleado ", runtime::clip(MSP.EMPLEADO.view()));
}

void write_trace_line(std::string_view text) {
  RRURecord& RRU = dictionary::RRU();
  RRU.Linea = text;
  dictionary::append_RRU();
#ifdef TARVOS_TRACE_ITEMS
  RRU.Linea = "#items " + composed_items + ".";
  dictionary::append_RRU();
  composed_items.clear();
#endif
}
