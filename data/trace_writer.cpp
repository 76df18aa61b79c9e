#include "data/trace_writer.h"

#include "outside/dictionary.h"
#include "outside/text_ops.h"

bool tracing(const WorkingState& Loc) { return !runtime::is_blank(Loc.Debug.view()); }

void write_trace_line(std::string_view text) {
  RRURecord& RRU = dictionary::RRU();
  RRU.Linea = text;
  dictionary::append_RRU();
}
