#include "host/case_world.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "host/schema.h"

namespace host {

namespace {

void bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A row the world's tables refuse (a setting given twice) is the case's fault.
void step_insert(sqlite3* db, sqlite3_stmt* s, const char* table) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw CaseError(std::string(table) + ": " + sqlite3_errmsg(db));
}

}  // namespace

CaseWorld::CaseWorld(bool has_ledger_table)
    : db_(open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)),
      engine_(db_.get()),
      snapshot_reader_(db_.get()) {
  // The world of a case lives only as long as the case: no journal to keep,
  // and no deleted page to overwrite with zeros (it never reaches a disk).
  exec_sqlite(db_.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA secure_delete = OFF;");
  exec_sqlite(db_.get(), sqlite_schema);
  if (has_ledger_table) {
    insert_ledger_ = prepare_sqlite(
        db_.get(), "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES (?, ?, ?, ?, ?, ?)");
    clear_ledger_ = prepare_sqlite(db_.get(), "DELETE FROM LIB");
  } else {
    exec_sqlite(db_.get(), "DROP TABLE LIB");
  }
  insert_setting_ = prepare_sqlite(db_.get(), "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES (?, ?, ?)");
  insert_switch_ = prepare_sqlite(db_.get(), "INSERT INTO SWITCHES (NAME, VALUE) VALUES (?, ?)");
  insert_balance_ = prepare_sqlite(db_.get(), "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES (?, ?, ?)");
  clear_settings_ = prepare_sqlite(db_.get(), "DELETE FROM SETTINGS");
  clear_switches_ = prepare_sqlite(db_.get(), "DELETE FROM SWITCHES");
  clear_balances_ = prepare_sqlite(db_.get(), "DELETE FROM BALANCES");
  begin_ = prepare_sqlite(db_.get(), "BEGIN");
  commit_ = prepare_sqlite(db_.get(), "COMMIT");
  rollback_ = prepare_sqlite(db_.get(), "ROLLBACK");
}

void CaseWorld::load(const LoanCase& c) {
  // One transaction for the whole world: a case that fails to load leaves
  // nothing of itself behind for the next one.
  step_statement(begin_.get());
  try {
    replace_rows(c);
  } catch (...) {
    step_statement(rollback_.get());
    throw;
  }
  step_statement(commit_.get());
}

void CaseWorld::step_statement(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_.get()));
}

void CaseWorld::replace_rows(const LoanCase& c) {
  sqlite3* db = db_.get();
  // A table the last case left empty needs no delete; most cases leave some
  // tables empty.  The flags are set before the rows go in: with no journal
  // a rollback keeps what a failed case had inserted, so that case too
  // counts as having left rows.
  if (settings_held_) step_statement(clear_settings_.get());
  if (switches_held_) step_statement(clear_switches_.get());
  if (balances_held_) step_statement(clear_balances_.get());
  if (ledger_held_) step_statement(clear_ledger_.get());
  settings_held_ = !c.settings.empty();
  switches_held_ = !c.switches.empty();
  balances_held_ = !c.balances.empty();
  ledger_held_ = c.ledger && !c.ledger->empty();

  for (const SettingRow& row : c.settings) {
    bind(insert_setting_.get(), 1, row.concept_code);
    bind(insert_setting_.get(), 2, row.name);
    bind(insert_setting_.get(), 3, row.value);
    step_insert(db, insert_setting_.get(), "settings");
  }
  for (const SwitchRow& row : c.switches) {
    bind(insert_switch_.get(), 1, row.name);
    bind(insert_switch_.get(), 2, row.value);
    step_insert(db, insert_switch_.get(), "switches");
  }
  for (const BalanceRow& b : c.balances) {
    bind(insert_balance_.get(), 1, b.concept_code);
    bind(insert_balance_.get(), 2, b.loan);
    sqlite3_bind_double(insert_balance_.get(), 3, b.balance);
    step_insert(db, insert_balance_.get(), "balances");
  }
  if (c.ledger) {
    sqlite3_stmt* s = insert_ledger_.get();
    for (const LedgerRow& r : *c.ledger) {
      bind(s, 1, r.EMPLEADO);
      bind(s, 2, r.N_Prestamo);
      if (r.FECHA) bind(s, 3, *r.FECHA);
      else sqlite3_bind_null(s, 3);
      sqlite3_bind_double(s, 4, r.Valor);
      sqlite3_bind_double(s, 5, r.Vlr_Desc);
      bind(s, 6, r.Ref);
      step_insert(db, s, "ledger");
    }
  }
}

}  // namespace host
