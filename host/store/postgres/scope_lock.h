// The lock that makes liquidations of overlapping scopes on PostgreSQL wait
// for each other, as SQLite's write lock makes them: a run whose scope
// overlaps a running one's waits (a bounded time, its caller's) and then
// goes on with what that run committed, instead of failing when both touch
// the same TAB_N rows.  Runs that share no row go on side by side.
//
// The lock is taken before the liquidation's transaction begins and held
// until it ends: a REPEATABLE READ transaction takes its snapshot at its
// first statement, so a run that waited sees the rows of the run before it.
// It is made of session-level advisory locks, which need no privilege and
// create nothing on the server; a connection that goes away lets them go.
//
// In one period and payroll type of one TAB_N table:
//   - a run of the whole scope runs alone;
//   - shard runs K/N of one N with different K run side by side, and so do
//     runs of different employees (--employee, with or without --shard);
//   - any other two runs wait for each other: a shard run and an employee
//     run, shard runs of different N (their shards share employees), two
//     runs of the same shard or employee.
//
// Each advisory lock's key is FNV-1a 64 (as a signed bigint) of texts joined
// by NUL bytes: "tarvos liquidation", what is locked, the OID of TAB_N, the
// period and the payroll type, and for a partial run its shard or employee.
//   scope      "scope": a whole run takes it exclusive, a partial run shared
//   gate       "gate": held while a partial run checks and takes its locks
//   family     "shards", N or "employees": shared by the partial runs of one
//              kind; a newcomer that finds the scope held and its family
//              free knows another kind runs, and waits
//   member     "shard", "K/N" or "employee", CODE: exclusive
// The fixed first text keeps the keys apart from other applications' in
// practice.  Waiting runs retry every few milliseconds, in no fixed order.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "host/store/payroll_store.h"

namespace host {

class PostgresScopeLock {
 public:
  // Waits until the scope's lock is this run's, on `connection`, outside any
  // transaction.  StoreError naming the lock when the wait ends without it,
  // StoreStopped when `stop` gives the wait up meanwhile.  The wait lasts
  // `wait` (outside::database_lock_wait_ms for the shipped command).
  PostgresScopeLock(PGconn* connection, const RunScope& scope, std::chrono::milliseconds wait, const StopToken& stop);
  ~PostgresScopeLock() { release(); }
  PostgresScopeLock(const PostgresScopeLock&) = delete;
  PostgresScopeLock& operator=(const PostgresScopeLock&) = delete;

  // Lets the lock go, outside any transaction (after its commit or
  // rollback); nothing when it is not held or the connection is lost.
  void release();

 private:
  bool take_whole_scope();
  bool take_part_of_scope();
  bool join_the_running_kind();
  bool no_other_kind_runs();

  bool try_lock(std::int64_t key, bool shared);
  void unlock(std::int64_t key, bool shared);

  PGconn* conn_;
  std::int64_t scope_ = 0;
  std::int64_t gate_ = 0;
  std::optional<std::int64_t> family_;  // a partial run's
  std::optional<std::int64_t> member_;
  bool scope_held_ = false;
  bool family_held_ = false;
  bool member_held_ = false;
};

}  // namespace host
