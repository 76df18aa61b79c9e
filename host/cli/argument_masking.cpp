/*
 * Gathers the passwords of database arguments, blanks them out of argv, and refuses connection
 * strings given in the wrong place. The functions share one list: take_handed_down_database adds
 * to it, and mask_uri_arguments starts from a copy of it, so the descriptor has to be read first
 * for its passwords to be returned with the others. connection_string_refusal works later, on the
 * values CLI11 has parsed, and quotes what it refuses through quoted_argument.
 */
#include "host/cli/argument_masking.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/store/database_uri.h"
#include "outside/engines/database_argument.h"

namespace host {

namespace {

// The database argument of every subcommand that has one (subcommand.h).
constexpr const char* database_option = "DB";

// The passwords of a database argument handed down through a descriptor,
// which the command line never held.
std::vector<std::string> handed_down_passwords;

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
  // Without arguments, get_subcommands gives the subcommands found on the command line, so the
  // search goes down only into those chosen.
  for (const CLI::App* chosen : app.get_subcommands())
    if (auto refusal = refusal_in(*chosen)) return refusal;
  return std::nullopt;
}

}  // namespace

void take_handed_down_database(std::string& argument) {
  const char* named = std::getenv("TARVOS_DATABASE_FD");
  if (named == nullptr) return;
  // Copied because unsetenv may invalidate the pointer getenv gave, and the number is still needed
  // for parsing and for the error.
  const std::string number = named;
  ::unsetenv("TARVOS_DATABASE_FD");
  int fd = -1;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
  // The whole text has to be a number: "3x" stops before the x and "-1" parses but is negative, so
  // both are refused.
  if (error != std::errc() || end != number.data() + number.size() || fd < 0)
    throw std::runtime_error("TARVOS_DATABASE_FD=" + number + " names no descriptor");
  std::string database;
  char buffer[4096];
  ssize_t n;
  // Reads to the end of the data, as one read may return only part of it; a read interrupted by a
  // signal is repeated.
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read the database argument: " + std::string(std::strerror(errno)));
    database.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  for (std::string& password : uri_passwords(database))
    if (!password.empty()) handed_down_passwords.push_back(std::move(password));
  argument = std::move(database);
}

std::vector<std::string> mask_uri_arguments(int argc, char** argv) {
  std::vector<std::string> passwords = handed_down_passwords;
  for (int i = 1; i < argc; ++i) {
    if (!outside::looks_like_connection_string(argv[i])) continue;
    // Collected before the masking below, which overwrites argv[i] itself.
    for (std::vector<std::string> found : {uri_passwords(argv[i]), outside::written_passwords(argv[i])})
      for (std::string& password : found)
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
