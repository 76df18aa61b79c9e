#include "outside/engines/postgres/connect.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/server_notices.h"
#include "outside/engines/postgres/uri_masking.h"

namespace outside {

namespace {

constexpr const char* percent_encoding_hint =
    "characters a URI reserves (@ / : ? & %) must be percent-encoded in a user name or password";

// The password libpq reads from the URI ("" when none).  libpq must read the
// very passwords that masked_uri hides: had it read, say, part of one as the
// port, its messages would show that part.  Throws std::runtime_error when
// the URI cannot be read, showing libpq's reason only for a URI without a
// password (the reason may quote any part of the URI).
void require_passwords_read_as_masked(const std::string& uri, const std::string& shown,
                                      const std::vector<std::string>& passwords) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  if (options == nullptr) {
    std::string why = error ? folded_message(error) : std::string("out of memory");
    PQfreemem(error);
    if (!passwords.empty()) why = std::string("it is not a valid URI; ") + percent_encoding_hint;
    throw std::runtime_error("cannot read the payroll database URI " + shown + ": " + why);
  }
  std::string read;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
    if (std::string_view(o->keyword) == "password" && o->val != nullptr) read = o->val;
  PQconninfoFree(options);

  const bool same = std::all_of(passwords.begin(), passwords.end(), [&](const std::string& p) { return p == read; });
  if (!same || (passwords.empty() && !read.empty()))
    throw std::runtime_error("cannot read the payroll database URI " + shown +
                             ": its password does not read unambiguously; " + percent_encoding_hint);
}

// libpq's message with every known password replaced by ***: a user name or
// a database name may happen to be the password.
std::string libpq_message_without_passwords(PGconn* connection, std::vector<std::string> passwords) {
  if (const char* from_environment = std::getenv("PGPASSWORD")) passwords.emplace_back(from_environment);
  return without_passwords(folded_message(PQerrorMessage(connection)), passwords);
}

}  // namespace

PGconn* connect_postgres(const std::string& uri) {
  const std::string shown = masked_uri(uri);
  const std::vector<std::string> passwords = uri_passwords(uri);
  require_passwords_read_as_masked(uri, shown, passwords);

  const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
  const char* values[] = {uri.c_str(), "tarvos", nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (connection == nullptr)
    throw std::runtime_error("cannot connect to the payroll database " + shown + ": out of memory");
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string why = libpq_message_without_passwords(connection, passwords);
    PQfinish(connection);
    throw std::runtime_error("cannot connect to the payroll database " + shown + ": " + why);
  }
  watch_server_notices(connection);
  return connection;
}

}  // namespace outside
