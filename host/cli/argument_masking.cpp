/*
 * Gathers passwords from postgres URI arguments while masking those arguments in place, skipping
 * argv[0].
 */
#include "host/cli/argument_masking.h"

#include "host/store/database_uri.h"
#include "outside/engines/database_argument.h"

namespace host {

std::vector<std::string> mask_uri_arguments(int argc, char** argv) {
  std::vector<std::string> passwords;
  for (int i = 1; i < argc; ++i) {
    if (outside::engine_of(argv[i]) != outside::Engine::postgres) continue;
    for (std::string& password : uri_passwords(argv[i]))
      if (!password.empty()) passwords.push_back(std::move(password));
    // Masking comes after the passwords are copied out, because it overwrites the text they are
    // read from.
    mask_password_in_argument(argv[i]);
  }
  return passwords;
}

}  // namespace host
