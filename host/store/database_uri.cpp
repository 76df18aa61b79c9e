#include "host/store/database_uri.h"

#include <algorithm>
#include <cstring>

#include "outside/runtime/quoted_text.h"

namespace host {

void mask_password_in_argument(char* argument) {
  const std::size_t length = std::strlen(argument);
  const std::string masked = masked_uri(std::string_view(argument, length));
  std::memset(argument, 0, length);
  std::memcpy(argument, masked.data(), std::min(length, masked.size()));
}

std::string quoted_argument(std::string_view text) { return outside::quoted_text(masked_uri(text)); }

}  // namespace host
