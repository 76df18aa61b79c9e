// The payroll as a traced run sees it: the trace settings of the loan's own
// concepts read as set ("Msp:DEBUG" of the capital concept, "MSP:DebugInt"
// of the interest concept), every other look-up answered by the database as
// it stands.  Nothing is written: the settings are overlaid, not stored.
#pragma once

#include <string>

#include "host/explain/forwarding_database.h"

namespace host {

class TracingOverlay final : public ForwardingDatabase {
 public:
  using ForwardingDatabase::ForwardingDatabase;

  // The concepts of the loan computed next.
  void trace_concepts_of(const CMPRecord& cmp);

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override;

 private:
  std::string capital_concept_;  // folded as the look-up matches keys
  std::string interest_concept_;
};

}  // namespace host
