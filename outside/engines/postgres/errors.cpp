#include "outside/engines/postgres/errors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "outside/engines/postgres/server_notices.h"

namespace outside {

namespace {

// The labels libpq and the server put before a message's lines.
constexpr std::string_view message_labels[] = {"ERROR", "FATAL",  "PANIC", "WARNING", "NOTICE", "INFO",     "LOG",
                                               "DEBUG", "DETAIL", "HINT",  "CONTEXT", "QUERY",  "STATEMENT"};

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::string_view without_label(std::string_view line) {
  for (std::string_view label : message_labels)
    if (line.size() > label.size() && line.starts_with(label) && line[label.size()] == ':')
      return trimmed(line.substr(label.size() + 1));
  return line;
}

std::string_view sqlstate_of(const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::strlen(state) == 5 ? std::string_view(state) : std::string_view();
}

bool session_ended(std::string_view state) { return state.starts_with("08") || state.starts_with("57P"); }

}  // namespace

bool server_failed(PGconn* connection, const PGresult* result) {
  if (PQstatus(connection) != CONNECTION_OK) return true;
  // An error without a SQLSTATE was raised by libpq itself, not by the
  // server judging the statement.
  const std::string_view state = sqlstate_of(result);
  if (state.empty()) return true;
  // SQLSTATE classes of a failing server or session: connection exception,
  // invalid transaction state, transaction rollback, insufficient resources,
  // object not in prerequisite state (locks), operator intervention (cancel,
  // shutdown, terminated backend), system error, snapshot failure,
  // configuration file error, foreign data wrapper error, internal error.
  static constexpr std::string_view failing_classes[] = {"08", "25", "40", "53", "55", "57",
                                                         "58", "72", "F0", "HV", "XX"};
  return std::find(std::begin(failing_classes), std::end(failing_classes), state.substr(0, 2)) !=
         std::end(failing_classes);
}

bool connection_lost(PGconn* connection, const PGresult* result) {
  return PQstatus(connection) == CONNECTION_BAD || session_ended(sqlstate_of(result)) ||
         !session_end_reason(connection).empty();
}

std::string lost_connection_reason(PGconn* connection, const PGresult* result) {
  if (session_ended(sqlstate_of(result))) keep_session_end_reason(connection, server_message(result));
  std::string reason = session_end_reason(connection);
  if (reason.empty()) {
    // libpq's own account: its first line says it, the rest guesses.
    reason = folded_message(PQerrorMessage(connection));
    reason = reason.substr(0, reason.find("; "));
  }
  return reason.empty() ? std::string("the server did not answer") : reason;
}

std::string failure_text(PGconn* connection, const PGresult* result) {
  if (connection_lost(connection, result))
    return "the connection to the server was lost (" + lost_connection_reason(connection, result) + ")";
  // The primary message alone: a detail may quote a whole row of the payroll.
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text = folded_message(primary && *primary ? primary : PQerrorMessage(connection));
  return text.empty() ? std::string("the payroll database did not answer") : text;
}

std::string server_message(const PGresult* result) {
  std::string text;
  if (result == nullptr) return text;
  for (const int field : {PG_DIAG_MESSAGE_PRIMARY, PG_DIAG_MESSAGE_DETAIL, PG_DIAG_MESSAGE_HINT}) {
    const char* part = PQresultErrorField(result, field);
    if (part == nullptr || *part == '\0') continue;
    if (field == PG_DIAG_MESSAGE_PRIMARY || !text.empty()) {
      const std::string folded = folded_message(part);
      if (folded.empty()) continue;
      if (!text.empty()) text += "; ";
      text += folded;
    }
  }
  return text;
}

std::string folded_message(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::string_view line = without_label(trimmed(raw));
    if (line.empty() || line.find_first_not_of('^') == std::string_view::npos) continue;
    const bool goes_on = !parts.empty() && (raw.front() == ' ' || raw.front() == '\t') &&
                         !std::isupper(static_cast<unsigned char>(line.front()));
    if (goes_on)
      parts.back().append(" ").append(line);
    else
      parts.emplace_back(line);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (std::find(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i), parts[i]) !=
        parts.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    if (!out.empty()) out += "; ";
    out += parts[i];
  }
  return out;
}

}  // namespace outside
