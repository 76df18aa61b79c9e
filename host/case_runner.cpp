#include "host/case_runner.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "host/module_loader.h"
#include "host/schema.h"
#include "outside/day_numbers.h"
#include "outside/dictionary.h"

namespace host {

namespace {

// A case has no one to ask: every message goes on, and both the messages and
// the clipboard are reported with the result.
class RecordingUserInterface final : public outside::UserInterface {
 public:
  explicit RecordingUserInterface(CaseResult& result) : result_(result) {}
  bool message_goes_on(std::string_view text) override {
    result_.messages.emplace_back(text);
    return true;
  }
  void put_on_clipboard(std::string_view text) override { result_.clipboard = std::string(text); }

 private:
  CaseResult& result_;
};

void bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A row the world's tables refuse (a setting given twice) is the case's fault.
void step_insert(sqlite3* db, sqlite3_stmt* s, const char* table) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw CaseError(std::string(table) + ": " + sqlite3_errmsg(db));
}

constexpr const char* lib_table_sql =
    "CREATE TABLE LIB (EMPLEADO TEXT, N_PRESTAMO TEXT, FECHA TEXT, VALOR REAL, VLR_DESC REAL, REF TEXT);"
    "CREATE INDEX LIB_LOAN ON LIB (EMPLEADO, N_PRESTAMO, FECHA);";

// Text as a JSON string.  Text of printable ASCII with no quote or backslash
// (nearly every trace line) stands as it is; any other text goes through the
// JSON library, which escapes it and replaces a split UTF-8 sequence (trace
// lines are cut at a byte count).
void append_json_text(std::string& out, std::string_view s) {
  const bool plain = std::all_of(s.begin(), s.end(), [](char ch) { return ch >= ' ' && ch <= '~' && ch != '"' && ch != '\\'; });
  if (plain) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

std::string json_text(std::string_view s) {
  std::string out;
  append_json_text(out, s);
  return out;
}

std::string json_date(DateField field) {
  const std::int64_t day = runtime::day_number(field);
  return day <= 0 ? "null" : json_text(runtime::iso_date(day));
}

// An amount as a JSON number that reads back as the same double; an infinite
// amount as 1e999, which JSON readers take for infinity.
std::string json_amount(double v) {
  if (std::isinf(v)) return v > 0 ? "1e999" : "-1e999";
  return nlohmann::json(v).dump();
}

}  // namespace

CaseRunner::CaseRunner()
    : db_(open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)),
      engine_(db_.get()),
      snapshot_reader_(db_.get()),
      procedure_(load_deduction_module()) {
  // The world of a case lives only as long as the case: no journal to keep,
  // and no deleted page to overwrite with zeros (it never reaches a disk).
  exec_sqlite(db_.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA secure_delete = OFF;");
  exec_sqlite(db_.get(), sqlite_schema);
  insert_setting_ = prepare_sqlite(db_.get(), "INSERT INTO SETTINGS (CONCEPT, NAME, VALUE) VALUES (?, ?, ?)");
  insert_switch_ = prepare_sqlite(db_.get(), "INSERT INTO SWITCHES (NAME, VALUE) VALUES (?, ?)");
  insert_balance_ = prepare_sqlite(db_.get(), "INSERT INTO BALANCES (CONCEPT, N_PRESTAMO, BALANCE) VALUES (?, ?, ?)");
  insert_ledger_ = prepare_sqlite(
      db_.get(), "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) VALUES (?, ?, ?, ?, ?, ?)");
  clear_settings_ = prepare_sqlite(db_.get(), "DELETE FROM SETTINGS");
  clear_switches_ = prepare_sqlite(db_.get(), "DELETE FROM SWITCHES");
  clear_balances_ = prepare_sqlite(db_.get(), "DELETE FROM BALANCES");
  clear_ledger_ = prepare_sqlite(db_.get(), "DELETE FROM LIB");
  begin_ = prepare_sqlite(db_.get(), "BEGIN");
  commit_ = prepare_sqlite(db_.get(), "COMMIT");
  rollback_ = prepare_sqlite(db_.get(), "ROLLBACK");
}

void CaseRunner::load_world(const LoanCase& c) {
  // One transaction for the whole world: a case that fails to load leaves
  // nothing of itself behind for the next one.
  step_statement(begin_.get());
  try {
    replace_world(c);
  } catch (...) {
    step_statement(rollback_.get());
    throw;
  }
  step_statement(commit_.get());
}

void CaseRunner::step_statement(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_.get()));
}

void CaseRunner::replace_world(const LoanCase& c) {
  sqlite3* db = db_.get();
  // A table the last case left empty needs no delete; most cases leave some
  // tables empty.  The flags are set before the rows go in: with no journal
  // a rollback keeps what a failed case had inserted, so that case too
  // counts as having left rows.
  if (settings_held_) step_statement(clear_settings_.get());
  if (switches_held_) step_statement(clear_switches_.get());
  if (balances_held_) step_statement(clear_balances_.get());
  // The ledger table is dropped only for a case that says it does not exist,
  // and made again for the next case that has one; the prepared statements
  // on it follow the change of schema by themselves.
  if (c.ledger.has_value() != ledger_exists_) {
    engine_.forget_statements();
    exec_sqlite(db, c.ledger ? lib_table_sql : "DROP TABLE LIB");
    ledger_exists_ = c.ledger.has_value();
  } else if (ledger_exists_ && ledger_held_) {
    step_statement(clear_ledger_.get());
  }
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

CaseResult CaseRunner::run(const LoanCase& c) {
  load_world(c);
  // The module's look-ups of settings and switches are answered from a
  // snapshot of the world's tables, read as the liquidation reads its own.
  engine_.use_snapshot(snapshot_reader_.read());

  CaseResult result;
  RecordingUserInterface ui(result);
  outside::TraceFile trace;
  trace.open = true;

  dictionary::MSP() = c.msp;
  dictionary::CMP() = c.cmp;
  dictionary::CPR() = c.cpr;
  dictionary::TNM() = c.tnm;
  dictionary::TAB_N() = TAB_NEntry{};
  outside::bind_thread({&engine_, &trace, &ui});
  procedure_();
  // Binding the thread again clears its fault, so the fault is taken first.
  const std::string fault = outside::take_fault();
  outside::bind_thread({});

  outside::take_queue(result.rows);
  if (!fault.empty()) throw std::runtime_error(fault);

  std::string_view lines = trace.lines;
  result.trace.reserve(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    result.trace.emplace_back(lines.substr(0, end));
    lines.remove_prefix(end + 1);
  }
  const MSPRecord& msp = dictionary::MSP();
  result.F_Ult_Dscto = msp.F_Ult_Dscto;
  result.F_Ult_Int = msp.F_Ult_Int;
  result.Per_I = msp.Per_I;
  return result;
}

std::string result_json(const CaseResult& r) {
  std::string out = "{\"rows\": [";
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    if (i) out += ", ";
    out += "{\"Cpto\": " + json_text(r.rows[i].Cpto.view()) + ", \"Valor\": " + json_amount(r.rows[i].Valor) + "}";
  }
  out += "], \"trace\": [";
  for (std::size_t i = 0; i < r.trace.size(); ++i) {
    if (i) out += ", ";
    append_json_text(out, r.trace[i]);
  }
  out += "], \"msp\": {\"F_Ult_Dscto\": " + json_date(r.F_Ult_Dscto) + ", \"F_Ult_Int\": " + json_date(r.F_Ult_Int) +
         ", \"Per_I\": " + std::to_string(r.Per_I) + "}, \"messages\": [";
  for (std::size_t i = 0; i < r.messages.size(); ++i) {
    if (i) out += ", ";
    append_json_text(out, r.messages[i]);
  }
  out += "], \"clipboard\": " + (r.clipboard ? json_text(*r.clipboard) : std::string("null")) + "}";
  return out;
}

}  // namespace host
