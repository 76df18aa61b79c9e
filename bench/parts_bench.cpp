// The parts of a liquidation and of the case command, timed one by one on a
// payroll database and a file of cases:
//
//   ledger_floor     the ledger statement the module sends for a loan,
//                    prepared, stepped to its end and finalized: the floor
//                    when every loan's text is prepared anew
//   ledger_prepared_floor  the same rows read through one statement
//                    prepared once, the loan's codes bound: the floor under
//                    a liquidation that shares the ledger statement
//   balance_seek_floor  one balance through a statement prepared once,
//                    `SELECT BALANCE FROM BALANCES WHERE <folded keys> = ?`,
//                    the keys bound already folded: the floor under a
//                    worker's balance look-up
//   setting_lookups  the five settings look-ups a loan's run makes (from the
//                    liquidation's snapshot)
//   balance_lookup   one balance look-up of a worker's connection (the
//                    loans differ, so no balance is remembered)
//   ledger_recogniser  the ledger statement's text split into its
//                    literal-free text and its literals, as a connection
//                    does for every loan
//   module_call      one loan through the deduction module on a worker's
//                    connection: the look-ups, the ledger query, the rules
//   case_parse       reading one case of the file
//   case_run         running one parsed case in its in-memory world
//
// usage: tarvos_bench_parts DB CASES.jsonl [Google Benchmark flags]
// Every benchmark's time is per loan (or per case).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_payroll.h"
#include "host/case/case_file.h"
#include "host/case/case_runner.h"
#include "host/module_loader/module_loader.h"
#include "host/store/loan_filter.h"
#include "host/store/sqlite/loan_cursor.h"
#include "outside/engines/literal_free_statement.h"
#include "outside/engines/sqlite/database.h"
#include "outside/engines/sqlite/settings_snapshot.h"
#include "outside/loan_call.h"
#include "outside/runtime/day_numbers.h"
#include "outside/thread_binding.h"

namespace {

// The look-ups and module calls cycle over this many loans at most, so that
// the benchmark's own memory stays small on a large payroll.
constexpr std::size_t sampled_loans = 100000;

class SilentUserInterface final : public outside::UserInterface {
 public:
  bool message_goes_on(std::string_view) override { return true; }
  void put_on_clipboard(std::string_view) override {}
};

void ledger_floor(benchmark::State& state, sqlite3* db, const std::vector<std::string>& statements) {
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& sql = statements[i];
    if (++i == statements.size()) i = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
  }
}

void ledger_prepared_floor(benchmark::State& state, sqlite3* db, const std::vector<bench::LoanKeys>& loans) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v3(db, "Select * from LIB  WHERE  LIB.EMPLEADO = ?1 AND  LIB.N_PRESTAMO = ?2 ORDER BY LIB.FECHA", -1,
                     SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    const bench::LoanKeys& loan = loans[i];
    if (++i == loans.size()) i = 0;
    sqlite3_bind_text(s, 1, loan.employee.data(), static_cast<int>(loan.employee.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, loan.loan.data(), static_cast<int>(loan.loan.size()), SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

void balance_seek_floor(benchmark::State& state, sqlite3* db, const std::vector<bench::LoanKeys>& loans) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const bench::LoanKeys& loan : loans)
    keys.emplace_back(outside::folded_balance_key(loan.capital_concept), outside::folded_balance_key(loan.loan));
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v3(db, outside::sqlite_balance_lookup_sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [concept_key, loan_key] = keys[i];
    if (++i == keys.size()) i = 0;
    sqlite3_bind_text(s, 1, concept_key.data(), static_cast<int>(concept_key.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, loan_key.data(), static_cast<int>(loan_key.size()), SQLITE_STATIC);
    if (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(s, 0));
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

void ledger_recogniser(benchmark::State& state, const std::vector<std::string>& statements) {
  outside::LiteralFreeStatement shape;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        outside::take_out_literals(statements[i], outside::ParameterStyle::question_numbered, shape));
    if (++i == statements.size()) i = 0;
  }
}

void setting_lookups(benchmark::State& state, outside::SqliteDatabase& db, const std::vector<bench::LoanKeys>& loans) {
  std::size_t i = 0;
  for (auto _ : state) {
    const bench::LoanKeys& loan = loans[i];
    if (++i == loans.size()) i = 0;
    benchmark::DoNotOptimize(db.setting(loan.capital_concept, "Msp:DEBUG"));
    benchmark::DoNotOptimize(db.setting(loan.capital_concept, "Msp:VerificaPag"));
    benchmark::DoNotOptimize(db.setting(loan.capital_concept, "Msp:CuotasAtrasadas"));
    benchmark::DoNotOptimize(db.setting(loan.interest_concept, "MSP:TpCalcInt"));
    benchmark::DoNotOptimize(db.setting(loan.interest_concept, "MSP:DebugInt"));
  }
}

void balance_lookup(benchmark::State& state, outside::SqliteDatabase& db, const std::vector<bench::LoanKeys>& loans) {
  std::size_t i = 0;
  for (auto _ : state) {
    const bench::LoanKeys& loan = loans[i];
    if (++i == loans.size()) i = 0;
    benchmark::DoNotOptimize(db.balance(loan.capital_concept, loan.loan));
  }
}

struct ModuleWorld {
  CPRRecord period;
  TNMRecord payroll_type;
  std::vector<host::LoanInput> loans;
};

void module_call(benchmark::State& state, outside::SqliteDatabase& db, const ModuleWorld& world) {
  const host::DeductionProcedure procedure = host::load_deduction_module();
  outside::TraceFile trace;
  trace.open = true;
  SilentUserInterface ui;
  std::vector<TAB_NEntry> rows;
  std::size_t i = 0;
  for (auto _ : state) {
    const host::LoanInput& loan = world.loans[i];
    if (++i == world.loans.size()) i = 0;
    trace.lines.clear();
    benchmark::DoNotOptimize(outside::run_loan(procedure, {loan.msp, loan.cmp, world.period, world.payroll_type},
                                               {&db, &trace, &ui}, outside::ModuleThrows::rethrown));
    rows.clear();
    outside::take_queue(rows);
  }
}

void case_parse(benchmark::State& state, const std::vector<std::string>& lines) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::parse_case(lines[i]));
    if (++i == lines.size()) i = 0;
  }
}

void case_run(benchmark::State& state, const std::vector<host::LoanCase>& cases) {
  host::CaseRunner runner;
  std::size_t i = 0;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(runner.run(cases[i]));
    } catch (const std::exception&) {
      // A case whose world cannot answer is timed like any other.
    }
    if (++i == cases.size()) i = 0;
  }
}

// The March period and monthly payroll type of the synthetic payroll.
ModuleWorld module_world(sqlite3* db) {
  ModuleWorld world;
  world.period.F_Ini = runtime::date_field(runtime::day_number_of(2023, 3, 1));
  world.period.F_Fin = runtime::date_field(runtime::day_number_of(2023, 3, 31));
  world.payroll_type.Div_Adic = 30;
  world.payroll_type.Fac_Adic = 1;
  world.payroll_type.Dias_Max = 30;
  const host::LoanFilter every_loan;
  host::SqliteLoanCursor cursor(db, every_loan);
  for (host::LoanInput loan; world.loans.size() < sampled_loans && cursor.next(loan);)
    if (loan.problems.empty()) world.loans.push_back(loan);
  return world;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DB CASES.jsonl [benchmark flags]\n", argv[0]);
    return 2;
  }
  host::SqliteConnection reader = bench::open_reader(argv[1]);
  const std::vector<bench::LoanKeys> loans = bench::read_loan_keys(reader.get());
  if (loans.empty()) {
    std::fprintf(stderr, "%s holds no loans\n", argv[1]);
    return 2;
  }
  std::vector<std::string> statements;
  statements.reserve(loans.size());
  for (const bench::LoanKeys& loan : loans) statements.push_back(bench::ledger_statement(loan));
  const std::vector<bench::LoanKeys> sample(loans.begin(), loans.begin() + std::min(loans.size(), sampled_loans));
  // As a liquidation's worker reads: settings and switches from the snapshot.
  outside::SqliteDatabase database(reader.get());
  database.use_snapshot(outside::read_sqlite_settings_snapshot(reader.get()));
  // The module's run also remembers a loan's last balance, as a worker's
  // connection does.
  outside::SqliteDatabase worker_database(reader.get());
  worker_database.use_snapshot(outside::read_sqlite_settings_snapshot(reader.get()));
  worker_database.remember_last_balance();
  const ModuleWorld world = module_world(reader.get());

  std::vector<std::string> lines;
  std::vector<host::LoanCase> cases;
  std::ifstream in(argv[2]);
  for (std::string line; std::getline(in, line);) {
    try {
      cases.push_back(host::parse_case(line));
      lines.push_back(line);
    } catch (const host::CaseError&) {
      // Only well-formed cases are typical.
    }
  }
  if (cases.empty()) {
    std::fprintf(stderr, "%s holds no well-formed case\n", argv[2]);
    return 2;
  }

  const auto per_loan = [](benchmark::internal::Benchmark* b, std::size_t n) {
    b->Iterations(static_cast<benchmark::IterationCount>(n))->Unit(benchmark::kNanosecond);
  };
  per_loan(benchmark::RegisterBenchmark("ledger_floor", ledger_floor, reader.get(), statements), statements.size());
  per_loan(benchmark::RegisterBenchmark("ledger_prepared_floor", ledger_prepared_floor, reader.get(), loans),
           loans.size());
  per_loan(benchmark::RegisterBenchmark("balance_seek_floor", balance_seek_floor, reader.get(), sample), sample.size());
  per_loan(benchmark::RegisterBenchmark("setting_lookups", setting_lookups, std::ref(database), sample), sample.size());
  per_loan(benchmark::RegisterBenchmark("balance_lookup", balance_lookup, std::ref(worker_database), sample),
           sample.size());
  per_loan(benchmark::RegisterBenchmark("ledger_recogniser", ledger_recogniser, statements), statements.size());
  per_loan(benchmark::RegisterBenchmark("module_call", module_call, std::ref(worker_database), world),
           world.loans.size());
  per_loan(benchmark::RegisterBenchmark("case_parse", case_parse, lines), lines.size());
  per_loan(benchmark::RegisterBenchmark("case_run", case_run, cases), cases.size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
