/*
 * Only a count of exactly 1 takes the singular; 0 and negative counts take the plural.
 */
#include "host/output/counted_noun.h"

namespace host {

std::string counted(std::int64_t count, std::string_view noun, std::string_view plural) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(noun);
  if (plural.empty()) return text.append(noun).append("s");
  return text.append(plural);
}

}  // namespace host
