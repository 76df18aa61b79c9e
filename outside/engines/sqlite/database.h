// The payroll database on SQLite: one connection, its look-ups prepared once
// and reused, and the ledger statement run as the module sent it: a text of
// the module's plain shape through one prepared statement per literal-free
// text with its literals bound (literal_free_statement.h), the module's own
// with its order made explicit (ORDER BY LIB.FECHA, LIB.rowid, unless LIB
// stores no order), any other text prepared as it stands.  Nothing is read
// ahead: on a local file a loan's statements are seeks in the file's
// b-trees, which a window read in one pass does not make cheaper, a run's
// scope holding only some of LIB's loans (statement_counts() counts them
// all).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/engines/ledger_columns.h"
#include "outside/engines/literal_free_statement.h"
#include "outside/engines/payroll_database.h"
#include "outside/engines/remembered_balance.h"
#include "outside/engines/settings_snapshot.h"
#include "outside/engines/unfolded_balance_keys.h"

namespace outside {

// The balance look-up's statement by the folded keys (?1, ?2), for a host
// that makes sure an index serves it.
extern const char* const sqlite_balance_lookup_sql;
// The balance look-up through the table's key by the folded keys (?1, ?2),
// and the place of the first row of UnfoldedBalanceKeys (?3), for a host
// that makes sure the table's key serves it.
extern const char* const sqlite_exact_balance_lookup_sql;

class SqliteDatabase final : public PayrollDatabase {
 public:
  // Works on an open connection that the caller keeps open meanwhile.
  explicit SqliteDatabase(sqlite3* connection);
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override;
  std::optional<std::string> switch_value(std::string_view name) override;
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override;
  std::string ledger_statement(std::string_view sql) override;
  bool ledger_next(LIBRecord& row) override;

  // Answers settings and switches from `snapshot` rather than the tables
  // (for a liquidation, whose payroll does not change while it runs).
  void use_snapshot(std::shared_ptr<const SettingsSnapshot> snapshot) { snapshot_ = std::move(snapshot); }
  // Finds a balance through the table's key and `keys` rather than through
  // the folded expressions (for a liquidation that read `keys` in the
  // payroll this connection sees, and whose BALANCES no index on the folded
  // keys serves): the same row, the first in the table's order.
  void use_unfolded_balances(std::shared_ptr<const UnfoldedBalanceKeys> keys) { unfolded_ = std::move(keys); }

  // Answers a balance asked again for the same concept and loan from the
  // last look-up instead of the table, for a connection that reads a whole
  // liquidation inside one read transaction (the module asks a loan's
  // balance two or three times, and the payroll it sees cannot change).
  // The remembered balance is used only while the connection holds a read
  // transaction and has written nothing in it; otherwise it is dropped.  The
  // caller keeps that one transaction open for as long as it remembers: two
  // read transactions one after the other may see different payrolls.
  void remember_last_balance() { remember_balance_ = true; }

  // The text this connection runs for the ledger statement `sql`: the
  // module's with LIB's rowid after its FECHA, so that rows of one date come
  // in the order the table stores them; any other as it stands (for a reader
  // of the same rows in the same order, a case file's).
  std::string ledger_text_run(std::string_view sql);

 private:
  void forget_statements();
  sqlite3_stmt* prepared(sqlite3_stmt*& slot, const char* sql);
  std::optional<double> look_up_balance(std::string_view concept_code, std::string_view loan);
  LedgerOrder ledger_order();
  struct SharedLedgerStatement;
  const SharedLedgerStatement& shared_ledger_statement(const std::string& literal_free_text);
  bool start_shared_ledger(std::string_view sql);
  void find_ledger_columns();
  void finish_ledger();

  sqlite3* db_;
  std::shared_ptr<const SettingsSnapshot> snapshot_;
  std::shared_ptr<const UnfoldedBalanceKeys> unfolded_;
  sqlite3_stmt* setting_ = nullptr;
  sqlite3_stmt* switch_ = nullptr;
  sqlite3_stmt* balance_ = nullptr;
  sqlite3_stmt* exact_balance_ = nullptr;
  sqlite3_stmt* ledger_ = nullptr;
  bool ledger_shared_ = false;  // ledger_ is one of shared_ledger_, reset rather than finalized
  LedgerColumns ledger_columns_;

  // The ledger statements kept prepared, by their literal-free text as sent,
  // and the order they were prepared in; a text that would not prepare is
  // kept as a null statement, so that it goes the as-sent way without being
  // tried again.
  struct SharedLedgerStatement {
    std::string literal_free_text;
    sqlite3_stmt* statement;
    LedgerOrder order;
  };
  std::vector<SharedLedgerStatement> shared_ledger_;

  // The last ledger statement's literal-free text and literals, bound to
  // the shared statement while it runs.
  LiteralFreeStatement ledger_shape_;

  bool remember_balance_ = false;
  RememberedBalance last_balance_;
  std::string concept_key_, loan_key_;  // the last look-up's folded keys, bound while it runs
};

}  // namespace outside
