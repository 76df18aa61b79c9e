// Concept codes that TAB_N's cut makes one code.  TAB_N keeps 4 bytes of a
// concept code (outside/runtime/concept_code_cut.h), so two concept sets
// whose codes differ only after them, LOAN-HOUSE and LOAN-CAR, both write
// LOAN: their rows stay as the module writes them, but a total per concept
// (the summary, a diff, a report) adds them up.  The codes of the loans in
// scope are gathered here, each role alike (CPTO_K, CPTO_I, CPTO_ADIC), and
// every code TAB_N gets from more than one of them is named in a warning.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "outside/records/records.h"

namespace host {

class MergingConceptCodes {
 public:
  // A concept code of a loan in scope; a blank one writes no row.
  void add(std::string_view code);
  // The three codes of a loan's concept set.
  void add(const CMPRecord& cmp);

  // One warning each code of TAB_N that two codes or more go to, in the
  // order of its bytes, the codes in the order of theirs:
  // "warning: the concept codes 'LOAN-CAR' and 'LOAN-HOUSE' both go to TAB_N
  // as 'LOAN'; their rows add up under one code".
  std::vector<std::string> warnings() const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> codes_by_cut_;
};

}  // namespace host
