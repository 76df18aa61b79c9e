/*
 * Holds the current loan's two concepts in folded form and answers look-ups against them, so
 * trace_concepts_of has to run before that loan's settings are read.
 */
#include "host/explain/tracing_overlay.h"

#include "outside/runtime/text_ops.h"
#include "outside/setting_names.h"

namespace host {

namespace {

// Keys match with trailing blanks insignificant and ASCII case ignored.
std::string folded(std::string_view key) { return runtime::upper(runtime::clip(key)); }

}  // namespace

void TracingOverlay::trace_concepts_of(const CMPRecord& cmp) {
  capital_concept_ = folded(cmp.Cpto_K.view());
  interest_concept_ = folded(cmp.Cpto_I.view());
}

std::optional<std::string> TracingOverlay::setting(std::string_view concept_code, std::string_view name) {
  const std::string concept_key = folded(concept_code);
  const std::string name_key = folded(name);
  // Name and concept must match as a pair: the capital trace name asked for a different concept
  // goes to the database.
  if ((name_key == folded(setting_names::capital_trace) && concept_key == capital_concept_) ||
      (name_key == folded(setting_names::interest_trace) && concept_key == interest_concept_))
    return "S";
  return ForwardingDatabase::setting(concept_code, name);
}

}  // namespace host
