#include "host/cli/argument_masking.h"

#include "host/store/database_uri.h"
#include "outside/engines/database_argument.h"

namespace host {

namespace {

// The database argument of every subcommand that has one (subcommand.h).
constexpr const char* database_option = "DB";

std::optional<std::string> refusal_in(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    for (const std::string& value : option->results()) {
      if (!outside::looks_like_connection_string(value)) continue;
      if (name != database_option)
        return name + ": " + quoted_argument(value) + " is a database connection string, not a value of " + name +
               "; the database is the command's first argument";
      if (outside::engine_of(value) != outside::Engine::postgres)
        return "the database " + quoted_argument(value) +
               " is neither a SQLite file nor a PostgreSQL URI: a URI begins postgresql:// or postgres://, "
               "in lower case";
    }
  }
  for (const CLI::App* chosen : app.get_subcommands())
    if (auto refusal = refusal_in(*chosen)) return refusal;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> mask_uri_arguments(int argc, char** argv) {
  std::vector<std::string> passwords;
  for (int i = 1; i < argc; ++i) {
    if (!outside::looks_like_connection_string(argv[i])) continue;
    for (std::string& password : uri_passwords(argv[i]))
      if (!password.empty()) passwords.push_back(std::move(password));
    mask_password_in_argument(argv[i]);
  }
  return passwords;
}

std::optional<std::string> connection_string_refusal(const CLI::App& tarvos) {
  const std::optional<std::string> refusal = refusal_in(tarvos);
  if (!refusal) return std::nullopt;
  return "tarvos: " + *refusal + "\n";
}

}  // namespace host
