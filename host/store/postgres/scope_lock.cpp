#include "host/store/postgres/scope_lock.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host/store/field_checks.h"
#include "host/store/fnv1a.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

constexpr auto retry_interval = std::chrono::milliseconds(20);

// "10", "0.5": the wait in seconds, as the message gives it.
std::string seconds(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(wait.count()) / 1000);
  return text;
}

// The advisory lock key of `what` in the scope: FNV-1a 64 of the texts
// joined by NUL bytes, as a bigint.
class LockKeys {
 public:
  LockKeys(std::string table_oid, const RunScope& scope) : table_oid_(std::move(table_oid)), scope_(scope) {}

  std::int64_t operator()(std::string_view what, std::optional<std::string_view> detail = std::nullopt) const {
    std::string text = "tarvos liquidation";
    for (const std::string_view part : {what, std::string_view(table_oid_), std::string_view(scope_.period_id),
                                        std::string_view(scope_.payroll_type_id)})
      (text += '\0') += part;
    if (detail) (text += '\0') += *detail;
    return std::bit_cast<std::int64_t>(fnv1a_64(text));
  }

 private:
  std::string table_oid_;
  const RunScope& scope_;
};

std::string lock_name(const RunScope& scope) {
  return "the lock of period " + quoted_text(scope.period_id) + ", payroll type " + quoted_text(scope.payroll_type_id) +
         " in TAB_N";
}

}  // namespace

PostgresScopeLock::PostgresScopeLock(PGconn* connection, const RunScope& scope, std::chrono::milliseconds wait,
                                     const StopToken& stop)
    : conn_(connection) {
  const outside::PostgresResult table =
      exec_statement(conn_, "SELECT 'TAB_N'::regclass::oid", "cannot begin the liquidation");
  const LockKeys key(outside::field_text(table.get(), 0, 0), scope);
  scope_ = key("scope");
  gate_ = key("gate");
  if (const auto& employee = scope.filter.employee) {
    family_ = key("employees");
    member_ = key("employee", *employee);
  } else if (const auto& shard = scope.filter.shard) {
    family_ = key("shards", std::to_string(shard->count));
    member_ = key("shard", shard->name());
  }

  const auto deadline = std::chrono::steady_clock::now() + wait;
  try {
    for (;;) {
      if (member_ ? take_part_of_scope() : take_whole_scope()) return;
      if (const int cause = stop ? stop() : 0) throw StoreStopped{cause};
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline)
        throw StoreError("cannot begin the liquidation: another liquidation holds " + lock_name(scope) + " (waited " +
                         seconds(wait) + " s for it)");
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(retry_interval, deadline - now));
    }
  } catch (...) {
    release();  // what a failed statement left held
    throw;
  }
}

bool PostgresScopeLock::take_whole_scope() { return scope_held_ = try_lock(scope_, false); }

bool PostgresScopeLock::take_part_of_scope() {
  if (!try_lock(gate_, false)) return false;
  bool joined = false;
  try {
    joined = join_the_running_kind();
  } catch (...) {
    unlock(gate_, false);
    throw;
  }
  unlock(gate_, false);
  if (!joined) release();
  return joined;
}

// Under the gate, so that no other partial run checks meanwhile.
bool PostgresScopeLock::join_the_running_kind() {
  if (!(member_held_ = try_lock(*member_, false))) return false;
  if (!(scope_held_ = try_lock(scope_, true))) return false;
  return no_other_kind_runs() && (family_held_ = try_lock(*family_, true));
}

// Holding the scope shared: either no other run holds it, or the runs that
// hold it are of this run's kind (they hold its family).  A run lets its
// family go before the scope, so that the scope held without the family is
// a run of another kind, or one of this kind that is ending: both are
// waited for.
bool PostgresScopeLock::no_other_kind_runs() {
  // A session's own locks never conflict with each other.
  if (try_lock(scope_, false)) {
    unlock(scope_, false);
    return true;
  }
  if (try_lock(*family_, false)) {
    unlock(*family_, false);
    return false;
  }
  return true;
}

void PostgresScopeLock::release() {
  if (PQstatus(conn_) == CONNECTION_OK) {
    if (family_held_) unlock(*family_, true);
    if (scope_held_) unlock(scope_, member_.has_value());
    if (member_held_) unlock(*member_, false);
  }
  family_held_ = scope_held_ = member_held_ = false;
}

bool PostgresScopeLock::try_lock(std::int64_t key, bool shared) {
  PostgresParameters parameters;
  parameters.text(std::to_string(key));
  const outside::PostgresResult result = exec_with_parameters(
      conn_, shared ? "SELECT pg_try_advisory_lock_shared($1::bigint)" : "SELECT pg_try_advisory_lock($1::bigint)",
      parameters, "cannot begin the liquidation");
  return outside::field_text(result.get(), 0, 0) == "t";
}

// Never throws: it runs when the liquidation ends, whatever ended it.
void PostgresScopeLock::unlock(std::int64_t key, bool shared) {
  const std::string text = std::to_string(key);
  const char* values[] = {text.c_str()};
  outside::PostgresResult(PQexecParams(
      conn_, shared ? "SELECT pg_advisory_unlock_shared($1::bigint)" : "SELECT pg_advisory_unlock($1::bigint)", 1,
      nullptr, values, nullptr, nullptr, 0));
}

}  // namespace host
