/*
 * Gathers what a page says of its own making. The database argument is parsed as libpq would parse
 * it, and just the name, host and port are picked out, so the user and password stay behind. The
 * moment is kept as a plain time_t, and page_time_text turns it into words when the page is
 * written.
 */
#include "host/report/page_origin.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <memory>

#include "host/store/database_uri.h"
#include "outside/engines/database_argument.h"
#include "outside/runtime/quoted_text.h"
#include "tarvos/tarvos.h"

namespace host {

namespace {

// The value of `keyword` in the parsed options, else `from_environment`
// (the variable libpq takes it from); "" for neither.
std::string option(const PQconninfoOption* options, std::string_view keyword, const char* from_environment) {
  // The options end at an entry without a keyword. One present but empty counts as not given, so
  // the variable can still fill it.
  for (const PQconninfoOption* o = options; o->keyword; ++o)
    if (keyword == o->keyword && o->val && *o->val) return o->val;
  return from_environment ? from_environment : "";
}

std::string formatted(std::time_t when, bool local, const char* format) {
  std::tm parts{};
  if (!(local ? localtime_r(&when, &parts) : gmtime_r(&when, &parts))) return "an unknown time";
  char text[64];
  // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified.
  return std::strftime(text, sizeof text, format, &parts) ? text : "an unknown time";
}

}  // namespace

std::string database_shown(const std::string& database) {
  if (outside::engine_of(database) == outside::Engine::sqlite)
    return "the SQLite file " + (looks_like_connection_string(database) ? masked_uri(database) : database);
  char* error = nullptr;
  // PQconninfoParse fills in no defaults, which is why the PG variables are looked up below.
  const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(database.c_str(), &error),
                                                                             PQconninfoFree);
  PQfreemem(error);
  if (!options) return "a PostgreSQL database its URI does not name plainly";
  // PGHOST is held back until hostaddr is tried, so an address in the URI wins over the
  // environment.
  std::string host = option(options.get(), "host", nullptr);
  if (host.empty()) host = option(options.get(), "hostaddr", std::getenv("PGHOST"));
  const std::string name = option(options.get(), "dbname", std::getenv("PGDATABASE"));
  const std::string port = option(options.get(), "port", std::getenv("PGPORT"));
  return "the PostgreSQL database " + (name.empty() ? std::string("of the user's name") : outside::quoted_text(name)) +
         " on " + (host.empty() ? std::string("the local server") : outside::quoted_text(host)) +
         (port.empty() ? std::string() : ", port " + outside::quoted_text(port));
}

std::time_t page_time() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  long long seconds = 0;
  if (epoch && *epoch) {
    const char* end = epoch + std::char_traits<char>::length(epoch);
    const auto [stop, error] = std::from_chars(epoch, end, seconds);
    // The whole value must be a number: "86400" is taken, while "86400x", "-5" and an overflowing
    // one fall through to the clock.
    if (error == std::errc() && stop == end && seconds >= 0) return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

std::string page_time_text(std::time_t when) {
  return formatted(when, false, "%Y-%m-%d %H:%M:%S UTC") + " (" +
         formatted(when, true, "%Y-%m-%d %H:%M:%S local time, %z") + ")";
}

PageOrigin page_origin(const std::string& database) {
  return {database_shown(database), page_time(), tarvos_version()};
}

}  // namespace host
