/*
 * Shortens a concept code to what the queue entry holds, never splitting a UTF-8 character.
 */
#include "outside/runtime/concept_code_cut.h"

#include "outside/records/records.h"
#include "outside/runtime/quoted_text.h"

namespace outside {

std::string_view tab_n_concept_code(std::string_view code) {
  constexpr std::size_t kept = decltype(TAB_NEntry::Cpto)::capacity;
  if (code.size() <= kept || !is_utf8(code)) return code.substr(0, kept);
  // code[end] is the first byte dropped: for "KÉÉ1" byte 4 continues the second É, so end falls to
  // 3.
  std::size_t end = kept;
  while (end > 0 && continues_a_character(code[end])) --end;
  return code.substr(0, end);
}

}  // namespace outside
