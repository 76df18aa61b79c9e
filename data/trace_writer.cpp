#include "data/trace_writer.h"

#include "outside/dictionary.h"
#include "outside/runtime/text_ops.h"

bool tracing(const WorkingState& Loc) { return !runtime::is_blank(Loc.Debug.view()); }

std::string employee_items() {
  std::string items = " MSP:EMPLEADO ";
  items += dictionary::MSP().EMPLEADO.view();
  return items;
}

std::string loan_and_employee_items() {
  const MSPRecord& MSP = dictionary::MSP();
  std::string items(runtime::clip(MSP.N_Prestamo.view()));
  items += " empleado ";
  items += runtime::clip(MSP.EMPLEADO.view());
  return items;
}

void write_trace_line(std::string_view text) {
  RRURecord& RRU = dictionary::RRU();
  RRU.Linea = text;
  dictionary::append_RRU();
}
