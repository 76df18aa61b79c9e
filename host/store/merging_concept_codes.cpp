#include "host/store/merging_concept_codes.h"

#include "outside/runtime/concept_code_cut.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/text_ops.h"

namespace host {

void MergingConceptCodes::add(std::string_view stored) {
  if (runtime::is_blank(stored)) return;
  // Trailing blanks are no part of a code: 'K01' and 'K01  ' are one code,
  // and TAB_N's 'K01 ' is 'K01'.
  const std::string_view code = runtime::clip(stored);
  const std::string_view cut = runtime::clip(outside::tab_n_concept_code(code));
  auto it = codes_by_cut_.find(cut);
  if (it == codes_by_cut_.end())
    it = codes_by_cut_.emplace(std::string(cut), std::set<std::string, std::less<>>{}).first;
  // A code met again (most loans share a few concept sets) costs no copy.
  if (it->second.find(code) == it->second.end()) it->second.emplace(code);
}

void MergingConceptCodes::add(const CMPRecord& cmp) {
  add(cmp.Cpto_K.view());
  add(cmp.Cpto_I.view());
  add(cmp.Cpto_Adic.view());
}

std::vector<std::string> MergingConceptCodes::warnings() const {
  std::vector<std::string> out;
  for (const auto& [cut, codes] : codes_by_cut_) {
    if (codes.size() < 2) continue;
    std::string names;
    std::size_t named = 0;
    for (const std::string& code : codes) {
      if (named > 0) names += named + 1 == codes.size() ? " and " : ", ";
      names += outside::quoted_text(code);
      ++named;
    }
    out.push_back("warning: the concept codes " + names + (codes.size() == 2 ? " both" : " all") + " go to TAB_N as " +
                  outside::quoted_text(cut) + "; their rows add up under one code");
  }
  return out;
}

}  // namespace host
