#include "host/case/case_world.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "host/store/sqlite/schema.h"
#include "outside/runtime/text_ops.h"

namespace host {

namespace {

void bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A key as the snapshot holds it: folded as the reader folds a text key.
std::string folded(const std::string& key) { return runtime::upper(runtime::clip(key)); }

// The snapshot the reader would read from the tables just loaded with the
// case's rows, made from the rows themselves.  Every key and value went in
// as text, none NULL, and a table scan delivers the rows in the order they
// went in (each load follows a delete of the whole table, which starts the
// row ids again); nothing when the reader would leave the look-ups to the
// engine for the tables' size.
std::shared_ptr<const outside::SettingsSnapshot> snapshot_of(const LoanCase& c) {
  const auto most = static_cast<std::size_t>(outside::most_rows_in_a_snapshot);
  if (c.settings.size() > most || c.switches.size() > most) return nullptr;
  auto snapshot = std::make_shared<outside::SettingsSnapshot>();
  for (const SettingRow& row : c.settings)
    snapshot->add_setting(folded(row.concept_code), folded(row.name), {row.value, {}});
  for (const SwitchRow& row : c.switches) snapshot->add_switch(folded(row.name), {row.value, {}});
  snapshot->seal();
  return snapshot;
}

}  // namespace

CaseWorld::CaseWorld(bool has_ledger_table)
    : db_(open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)),
      engine_(db_.get()),
      insert_settings_(db_.get(), "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES", 3, "settings"),
      insert_switches_(db_.get(), "INSERT INTO SWITCHES (NAME, VALUE) VALUES", 2, "switches"),
      insert_balances_(db_.get(), "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES", 3, "balances"),
      insert_ledger_(db_.get(), "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES", 6,
                     "ledger") {
  // The world of a case lives only as long as the case: no journal to keep,
  // and no deleted page to overwrite with zeros (it never reaches a disk).
  exec_sqlite(db_.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA secure_delete = OFF;");
  exec_sqlite(db_.get(), sqlite_schema);
  if (has_ledger_table) {
    clear_ledger_ = prepare_sqlite(db_.get(), "DELETE FROM LIB");
  } else {
    exec_sqlite(db_.get(), "DROP TABLE LIB");
  }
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
    snapshot_ = snapshot_of(c);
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

  insert_settings_.insert(c.settings.size(), [&](sqlite3_stmt* s, int at, std::size_t i) {
    const SettingRow& row = c.settings[i];
    bind(s, at, row.concept_code);
    bind(s, at + 1, row.name);
    bind(s, at + 2, row.value);
  });
  insert_switches_.insert(c.switches.size(), [&](sqlite3_stmt* s, int at, std::size_t i) {
    const SwitchRow& row = c.switches[i];
    bind(s, at, row.name);
    bind(s, at + 1, row.value);
  });
  insert_balances_.insert(c.balances.size(), [&](sqlite3_stmt* s, int at, std::size_t i) {
    const BalanceRow& b = c.balances[i];
    bind(s, at, b.concept_code);
    bind(s, at + 1, b.loan);
    sqlite3_bind_double(s, at + 2, b.balance);
  });
  if (c.ledger) {
    const std::vector<LedgerRow>& ledger = *c.ledger;
    insert_ledger_.insert(ledger.size(), [&](sqlite3_stmt* s, int at, std::size_t i) {
      const LedgerRow& r = ledger[i];
      bind(s, at, r.EMPLEADO);
      bind(s, at + 1, r.N_Prestamo);
      if (r.FECHA)
        bind(s, at + 2, *r.FECHA);
      else
        sqlite3_bind_null(s, at + 2);
      sqlite3_bind_double(s, at + 3, r.Valor);
      sqlite3_bind_double(s, at + 4, r.Vlr_Desc);
      bind(s, at + 5, r.Ref);
    });
  }
}

}  // namespace host
