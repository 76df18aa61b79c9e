#include "outside/engines/postgres/errors.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace outside {

bool server_failed(PGconn* connection, const PGresult* result) {
  if (PQstatus(connection) != CONNECTION_OK) return true;
  // An error without a SQLSTATE was raised by libpq itself, not by the
  // server judging the statement.
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (state == nullptr || std::strlen(state) != 5) return true;
  // SQLSTATE classes of a failing server or session: connection exception,
  // invalid transaction state, transaction rollback, insufficient resources,
  // object not in prerequisite state (locks), operator intervention (cancel,
  // shutdown, terminated backend), system error, snapshot failure,
  // configuration file error, foreign data wrapper error, internal error.
  static constexpr std::string_view failing_classes[] = {"08", "25", "40", "53", "55", "57",
                                                         "58", "72", "F0", "HV", "XX"};
  return std::find(std::begin(failing_classes), std::end(failing_classes), std::string_view(state, 2)) !=
         std::end(failing_classes);
}

std::string failure_text(PGconn* connection, const PGresult* result) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text = one_line(primary && *primary ? primary : PQerrorMessage(connection));
  return text.empty() ? std::string("the payroll database did not answer") : text;
}

std::string one_line(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

}  // namespace outside
