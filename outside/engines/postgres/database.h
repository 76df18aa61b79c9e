// The payroll database on PostgreSQL: one connection per host thread, the
// look-ups prepared once on it and reused, and the ledger statement run
// exactly as the module sent it, its rows streamed one at a time.
//
// A statement the server rejects comes back as its error text, as on SQLite.
// A server or session that fails (the connection lost, the backend
// terminated, a cancel, an I/O error) is thrown as std::runtime_error, so
// the caller records a fault: a lost server must never look like an empty
// ledger.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "outside/engines/payroll_database.h"
#include "outside/engines/postgres/result.h"
#include "outside/engines/settings_snapshot.h"

namespace outside {

class PostgresDatabase final : public PayrollDatabase {
 public:
  // Works on an open connection that the caller keeps open meanwhile, idle
  // (outside a transaction block), and uses for nothing else while the
  // engine lives.  Fixes the session's quoting, encoding and digits of reals
  // (see the constructor); throws std::runtime_error when it cannot, and
  // std::invalid_argument when the connection is inside a transaction.
  explicit PostgresDatabase(PGconn* connection);
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override;
  std::optional<std::string> switch_value(std::string_view name) override;
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override;
  std::string ledger_statement(std::string_view sql) override;
  bool ledger_next(LIBRecord& row) override;

  // Answers settings and switches from `snapshot` rather than the tables
  // (for a liquidation, whose payroll does not change while it runs).
  void use_snapshot(std::shared_ptr<const SettingsSnapshot> snapshot) { snapshot_ = std::move(snapshot); }

  // Answers a balance asked again for the same concept and loan from the
  // last look-up, while the connection is inside a transaction block; the
  // caller makes that a READ ONLY transaction of REPEATABLE READ, kept open
  // for as long as it remembers, so that the payroll it sees cannot change.
  // Outside a transaction block every look-up goes to the table.
  void remember_last_balance() { remember_balance_ = true; }

 private:
  // A look-up prepared on the connection under `name` the first time it runs.
  struct Lookup {
    const char* name;
    const char* table;
    const char* sql;
    int parameters;
    bool prepared;
  };

  PostgresResult run_lookup(Lookup& lookup, std::string_view first, std::string_view second = {});
  void require_safe_session() const;
  PostgresResult next_ledger_result();
  void finish_ledger();

  PGconn* conn_;
  std::shared_ptr<const SettingsSnapshot> snapshot_;
  Lookup setting_, switch_, balance_;
  // The last balance looked up, by its key exactly as asked.
  struct LastBalance {
    bool held = false;
    std::string concept_code;
    std::string loan;
    std::optional<double> value;
  };
  bool remember_balance_ = false;
  LastBalance last_balance_;
  // The ledger statement being read: whether the server may still send
  // results, the result whose rows are being read and the next row of it.
  bool ledger_streaming_ = false;
  PostgresResult ledger_rows_;
  int ledger_row_ = 0;
  int ledger_valor_ = -1, ledger_vlr_desc_ = -1, ledger_ref_ = -1;
};

}  // namespace outside
