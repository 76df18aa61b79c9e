// The same liquidation as `tarvos liquidate --threads 1`, done the plain way,
// to show beside it what the liquidation's own design gains: one connection
// for everything, every setting, switch and balance looked up with a
// statement prepared for that look-up alone, every TAB_N row inserted with a
// statement of its own, the trace written through the C library's stream.
// It calls the same deduction module on the same loans and writes the same
// rows (in one transaction, committed at the end).
//
// usage: tarvos_bench_plain DB PERIOD PAYROLL_TYPE TRACE_FILE
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "host/module_loader/module_loader.h"
#include "host/store/loan_filter.h"
#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/loan_cursor.h"
#include "outside/engines/sqlite/database.h"
#include "outside/engines/sqlite/values.h"
#include "outside/loan_call.h"
#include "outside/runtime/day_numbers.h"
#include "outside/thread_binding.h"

namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : s_(host::prepare_sqlite(db, sql)) {}
  sqlite3_stmt* get() const { return s_.get(); }
  void text(int index, std::string_view value) {
    sqlite3_bind_text(s_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  bool row() { return sqlite3_step(s_.get()) == SQLITE_ROW; }
  // Runs the statement with its parameters ?1, ?2, ... set to `keys`, up to
  // its first row: true when it gives one.
  template <typename... Keys>
  bool step(const Keys&... keys) {
    int index = 0;
    (text(++index, keys), ...);
    return row();
  }

 private:
  host::SqliteStatement s_;
};

// Settings, switches and balances each through a statement of its own; the
// ledger through the module's statement as usual.
class PlainDatabase final : public outside::PayrollDatabase {
 public:
  explicit PlainDatabase(sqlite3* db) : db_(db), ledger_(db) {}

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override {
    Statement s(db_,
                "SELECT VALUE FROM SETTINGS WHERE upper(rtrim(CONCEPT)) = upper(rtrim(?1)) "
                "AND upper(rtrim(NAME)) = upper(rtrim(?2)) LIMIT 1");
    if (!s.step(concept_code, name)) return std::nullopt;
    return outside::column_text(s.get(), 0, "SETTINGS.VALUE");
  }
  std::optional<std::string> switch_value(std::string_view name) override {
    Statement s(db_, "SELECT VALUE FROM SWITCHES WHERE upper(rtrim(NAME)) = upper(rtrim(?1)) LIMIT 1");
    if (!s.step(name)) return std::nullopt;
    return outside::column_text(s.get(), 0, "SWITCHES.VALUE");
  }
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override {
    Statement s(db_,
                "SELECT BALANCE FROM BALANCES WHERE upper(rtrim(CONCEPT)) = upper(rtrim(?1)) "
                "AND upper(rtrim(N_PRESTAMO)) = upper(rtrim(?2)) LIMIT 1");
    if (!s.step(concept_code, loan)) return std::nullopt;
    return outside::column_real(s.get(), 0, "BALANCES.BALANCE");
  }
  std::string ledger_statement(std::string_view sql) override { return ledger_.ledger_statement(sql); }
  bool ledger_next(LIBRecord& row) override { return ledger_.ledger_next(row); }

 private:
  sqlite3* db_;
  outside::SqliteDatabase ledger_;
};

class GoOn final : public outside::UserInterface {
 public:
  bool message_goes_on(std::string_view) override { return true; }
  void put_on_clipboard(std::string_view) override {}
};

DateField date_column(sqlite3_stmt* s, int column) {
  const auto day = runtime::parse_iso_date(outside::column_text(s, column, "a date"));
  return day ? runtime::date_field(*day) : 0;
}

int liquidate(const std::string& path, const std::string& period_id, const std::string& type_id,
              const std::string& trace_path) {
  host::SqliteConnection connection = host::open_sqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  sqlite3* db = connection.get();
  host::exec_sqlite(db, "BEGIN IMMEDIATE");

  CPRRecord period;
  Statement cpr(db, "SELECT F_INI, F_FIN FROM CPR WHERE ID = ?1");
  if (!cpr.step(period_id)) throw std::runtime_error("no period " + period_id);
  period.F_Ini = date_column(cpr.get(), 0);
  period.F_Fin = date_column(cpr.get(), 1);
  TNMRecord payroll_type;
  Statement tnm(db, "SELECT DIV_ADIC, FAC_ADIC, DIAS_MAX FROM TNM WHERE ID = ?1");
  if (!tnm.step(type_id)) throw std::runtime_error("no payroll type " + type_id);
  payroll_type.Div_Adic = sqlite3_column_double(tnm.get(), 0);
  payroll_type.Fac_Adic = sqlite3_column_double(tnm.get(), 1);
  payroll_type.Dias_Max = sqlite3_column_double(tnm.get(), 2);

  Statement clear(db, "DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2");
  clear.step(period_id, type_id);

  FILE* trace_file = std::fopen(trace_path.c_str(), "a");
  if (trace_file == nullptr) throw std::runtime_error("cannot write " + trace_path);
  const host::DeductionProcedure procedure = host::load_deduction_module();
  PlainDatabase database(db);
  GoOn ui;
  const host::LoanFilter every_loan;
  host::SqliteLoanCursor loans(db, every_loan);
  long long computed = 0;
  for (host::LoanInput loan; loans.next(loan);) {
    if (!loan.problems.empty()) continue;
    outside::TraceFile trace;
    trace.open = true;
    const std::string fault = outside::run_loan(procedure, {loan.msp, loan.cmp, period, payroll_type},
                                                {&database, &trace, &ui}, outside::ModuleThrows::rethrown);
    if (!fault.empty()) throw std::runtime_error(loan.employee + "/" + loan.loan + ": " + fault);
    std::vector<TAB_NEntry> rows;
    outside::take_queue(rows);
    int seq = 0;
    for (const TAB_NEntry& entry : rows) {
      Statement insert(db,
                       "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      insert.text(1, period_id);
      insert.text(2, type_id);
      insert.text(3, loan.employee);
      insert.text(4, loan.loan);
      sqlite3_bind_int(insert.get(), 5, ++seq);
      insert.text(6, entry.Cpto.view());
      sqlite3_bind_double(insert.get(), 7, entry.Valor);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    }
    std::fputs(trace.lines.c_str(), trace_file);
    ++computed;
  }
  std::fclose(trace_file);
  host::exec_sqlite(db, "COMMIT");
  std::fprintf(stderr, "%lld loans liquidated the plain way\n", computed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::program_main(argc, argv, 4, "DB PERIOD PAYROLL_TYPE TRACE_FILE",
                             [argv] { return liquidate(argv[1], argv[2], argv[3], argv[4]); });
}
