#include "outside/engines/postgres/server_notices.h"

#include <libpq-events.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "outside/engines/postgres/errors.h"

namespace outside {

namespace {

// What the connection was told that is not an answer.
struct SessionNotes {
  std::string end_reason;
};

void write_on_standard_error(const std::string& line) { std::fprintf(stderr, "tarvos: %s\n", line.c_str()); }

// The notices of every connection of the process, shown once each.
struct ShownNotices {
  std::mutex lock;
  NoticeSink sink = write_on_standard_error;
  std::set<std::string> shown;
  bool more_told = false;
};

ShownNotices& shown_notices() {
  static ShownNotices notices;
  return notices;
}

void show_once(const std::string& line) {
  ShownNotices& notices = shown_notices();
  std::lock_guard<std::mutex> hold(notices.lock);
  if (notices.shown.count(line)) return;
  if (notices.shown.size() < static_cast<std::size_t>(max_notices_shown)) {
    notices.shown.insert(line);
    notices.sink(line);
  } else if (!notices.more_told) {
    notices.more_told = true;
    notices.sink("the server sends more notices; they are not shown");
  }
}

// The notes live as the connection's instance data, freed with it.
int session_events(PGEventId event, void* info, void* pass_through) {
  (void)pass_through;
  if (event == PGEVT_CONNDESTROY) {
    const auto* destroyed = static_cast<const PGEventConnDestroy*>(info);
    delete static_cast<SessionNotes*>(PQinstanceData(destroyed->conn, session_events));
  }
  return 1;
}

SessionNotes* notes_of(const PGconn* connection) {
  return static_cast<SessionNotes*>(PQinstanceData(connection, session_events));
}

// A FATAL or PANIC message ends the session: it is the reason of the failure
// that follows, and no notice.
void receive_notice(void* connection, const PGresult* notice) {
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  const std::string_view level = severity ? severity : "";
  const std::string text = server_message(notice);
  if (text.empty()) return;
  if (level == "FATAL" || level == "PANIC")
    keep_session_end_reason(static_cast<PGconn*>(connection), text);
  else
    show_once((level == "WARNING" ? "the server warns: " : "the server says: ") + text);
}

}  // namespace

void watch_server_notices(PGconn* connection) {
  auto notes = std::make_unique<SessionNotes>();
  if (PQregisterEventProc(connection, session_events, "tarvos session notes", nullptr) &&
      PQsetInstanceData(connection, session_events, notes.get()))
    static_cast<void>(notes.release());
  PQsetNoticeReceiver(connection, receive_notice, connection);
}

std::string session_end_reason(PGconn* connection) {
  const SessionNotes* notes = notes_of(connection);
  return notes ? notes->end_reason : std::string();
}

void keep_session_end_reason(PGconn* connection, const std::string& reason) {
  SessionNotes* notes = notes_of(connection);
  if (notes && notes->end_reason.empty()) notes->end_reason = reason;
}

void send_server_notices_to(NoticeSink sink) {
  ShownNotices& notices = shown_notices();
  std::lock_guard<std::mutex> hold(notices.lock);
  notices.sink = sink;
}

}  // namespace outside
