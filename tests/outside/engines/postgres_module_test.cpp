// The real deduction module run on the same loan against SQLite and against
// PostgreSQL: the same rows to the bit, the same trace, the same loan fields;
// hostile codes in the loan reach the module's own ledger statement only as
// literals; a server that is gone leaves a fault, not a loan liquidated as
// if its ledger were empty.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/case/case_file.h"
#include "host/module_loader/module_loader.h"
#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "loan_case_fixture.h"
#include "outside/dictionary.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/sqlite/database.h"
#include "outside/loan_call.h"
#include "outside/thread_binding.h"
#include "postgres_world.h"

namespace {

// Takes the place of the user in a module run: it agrees to go on after each message and keeps
// what was shown, so that two runs can be compared.
class RecordingUserInterface final : public outside::UserInterface {
 public:
  bool message_goes_on(std::string_view text) override {
    // The view is copied into a string, because the text behind it need not outlive the call.
    messages.emplace_back(text);
    return true;
  }
  void put_on_clipboard(std::string_view text) override { clipboard = std::string(text); }

  std::vector<std::string> messages;
  // Stays without a value until something is put there, which differs from an empty text being put
  // there.
  std::optional<std::string> clipboard;
};

struct Row {
  std::string Cpto;
  // The amount is kept as its bits, so the defaulted comparison is exact and tells 0.0 from -0.0.
  std::uint64_t valor_bits;
  bool operator==(const Row&) const = default;
};

// Turns the bits back into a double, so that a failure shows an amount and not a large integer.
void PrintTo(const Row& r, std::ostream* os) { *os << r.Cpto << "=" << std::bit_cast<double>(r.valor_bits); }

// What one run leaves behind, copied out of the queue, the dictionary and the recording objects,
// so that it survives the next run.
struct ModuleRun {
  std::vector<Row> rows;
  std::string trace;
  DateField F_Ult_Dscto = 0, F_Ult_Int = 0;
  std::int32_t Per_I = 0;
  std::size_t messages = 0;
  std::optional<std::string> clipboard;
  // Empty when the run ended without a fault. The other fields mean little otherwise, so the tests
  // look at this one too.
  std::string fault;
};

// Runs the module on one loan and gathers the results. They must be copied before this returns:
// the loan fields sit in the dictionary and the rows in a queue, both outside this function, and
// the recording objects are local to it.
ModuleRun run_module(outside::PayrollDatabase& db, const host::LoanCase& c) {
  RecordingUserInterface ui;
  outside::TraceFile trace;
  trace.open = true;
  ModuleRun run;
  run.fault = outside::run_loan(host::load_deduction_module(), {c.msp, c.cmp, c.cpr, c.tnm}, {&db, &trace, &ui},
                                outside::ModuleThrows::rethrown);

  std::vector<TAB_NEntry> entries;
  // Hands the queued rows over to the vector, in the order in which the tests compare them.
  outside::take_queue(entries);
  for (const TAB_NEntry& e : entries)
    run.rows.push_back({std::string(e.Cpto.view()), std::bit_cast<std::uint64_t>(e.Valor)});
  run.trace = trace.lines;
  run.F_Ult_Dscto = dictionary::MSP().F_Ult_Dscto;
  run.F_Ult_Int = dictionary::MSP().F_Ult_Int;
  run.Per_I = dictionary::MSP().Per_I;
  run.messages = ui.messages.size();
  run.clipboard = ui.clipboard;
  return run;
}

ModuleRun run_on_sqlite(const host::LoanCase& c) {
  // A new database for each run, so nothing carries over from one loan to the next. The engine
  // borrows the connection and is declared after it, so it is destroyed first.
  host::SqliteConnection db = host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  host::exec_sqlite(db.get(), host::sqlite_schema);
  test_support::load_sqlite(db.get(), test_support::world_of(c));
  outside::SqliteDatabase engine(db.get());
  return run_module(engine, c);
}

ModuleRun run_on_postgres(const host::LoanCase& c) {
  // The schema owns the connection the engine uses, so it has to be declared first and outlive the
  // engine.
  test_support::PostgresTestSchema schema;
  schema.load(test_support::world_of(c));
  outside::PostgresDatabase engine(schema.engine_connection());
  return run_module(engine, c);
}

// The loans: the worked examples of tests/worked_examples, and loans
// that reach each part of the run through the database.
std::vector<std::pair<std::string, std::string>> loans() {
  using test_support::with;
  // Each loan is a name for failure messages and its JSON text. The built-in loans are dumped to
  // text so that they go through the same parser as the example files.
  std::vector<std::pair<std::string, std::string>> loans = {
      {"the base loan", test_support::base_case().dump()},
      {"ledger sums in date order",
       with(R"({"msp": {"Cuota": 900}, "balances": [{"concept": "K01", "loan": "P1", "balance": 1000.1}],
                "ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-03", "Valor": 1e16, "Ref": "R"},
                           {"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-01", "Valor": 0.1, "Ref": "R"},
                           {"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-02", "Valor": 0.2,
                            "Vlr_Desc": 1e16, "Ref": "R"}]})")
           .dump()},
      {"settings and balance keys in other case and with blanks", with(R"({"cmp": {"Cpto_K": "cap", "Cpto_I": "int"},
                "msp": {"Pag_Interes": "A", "I": 24, "Per_I": 15, "F_Ult_Int": "2021-01-15"},
                "settings": [{"concept": "CAP  ", "name": "msp:debug", "value": "S"},
                             {"concept": "INT", "name": "MSP:DEBUGINT  ", "value": "x"}],
                "switches": {"mspdebugint": "1"},
                "balances": [{"concept": "CAP ", "loan": "p1", "balance": 0.30000000000000004}]})")
                                                                      .dump()},
      {"interest and an additional charge",
       with(R"({"msp": {"Pag_Interes": "V", "I": 2.5, "Per_I": 30, "F_Ult_Int": "2020-12-31",
                        "Prc_Adic": 1.5, "Vlr_Base": 20000},
                "cmp": {"Cpto_I": "I01", "Cpto_Adic": "ADIC", "Vlr_Min_Adic": 1000}})")
           .dump()},
      {"no ledger table", with(R"({"ledger": null})").dump()},
  };
  // The directory is read in no particular order, which does no harm because each loan runs by
  // itself and is reported by its file name.
  for (const auto& entry : std::filesystem::directory_iterator(WORKED_EXAMPLES_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".case.json")) continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    loans.emplace_back(name, text.str());
  }
  return loans;
}

TEST(ModuleOnBothEngines, SameLoanGivesTheSameRowsTraceAndLoanFields) {
  for (const auto& [name, json] : loans()) {
    const host::LoanCase c = host::parse_case(json);
    const ModuleRun on_sqlite = run_on_sqlite(c);
    const ModuleRun on_postgres = run_on_postgres(c);
    // Both faults are checked against the empty text and not against each other. Two runs that
    // failed alike would otherwise pass as equal.
    EXPECT_EQ(on_sqlite.fault, "") << name;
    EXPECT_EQ(on_postgres.fault, "") << name;
    EXPECT_EQ(on_postgres.rows, on_sqlite.rows) << name;
    EXPECT_EQ(on_postgres.trace, on_sqlite.trace) << name;
    EXPECT_EQ(on_postgres.F_Ult_Dscto, on_sqlite.F_Ult_Dscto) << name;
    EXPECT_EQ(on_postgres.F_Ult_Int, on_sqlite.F_Ult_Int) << name;
    EXPECT_EQ(on_postgres.Per_I, on_sqlite.Per_I) << name;
    // The error texts of a rejected statement are each engine's own.
    EXPECT_EQ(on_postgres.messages, on_sqlite.messages) << name;
    EXPECT_EQ(on_postgres.clipboard, on_sqlite.clipboard) << name;
  }
}

TEST(ModuleOnBothEngines, HostileCodesReachTheModulesLedgerStatementOnlyAsLiterals) {
  struct Case {
    const char* employee;
    const char* loan;
  };
  // Unescaped, the code x' OR 'a'='a would select all rows of loan P1, the two decoys included:
  // 200 + 100 + 300 = 600 would be taken off the balance, leaving 400 and not 700.
  const Case cases[] = {
      {"'; DROP TABLE LIB;--", "P1"}, {"E1", "'; DROP TABLE LIB;--"}, {"O'Brien\\", "P1"},
      {"\\", " OR 1=1 --"},           {"x' OR 'a'='a", "P1"},         {"Ñandú'€", "日本'"},
  };
  for (const Case& k : cases) {
    // Balance 1000, installment 900: the ledger's 300 for this loan leaves
    // 700; any decoy summed with it would leave less or nothing.
    nlohmann::json loan = test_support::with(R"({"msp": {"Cuota": 900},
        "balances": [{"concept": "K01", "loan": "P1", "balance": 1000}],
        "ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-01", "Valor": 200, "Ref": "decoy"},
                   {"EMPLEADO": "x", "N_Prestamo": "P1", "FECHA": "2021-01-01", "Valor": 100, "Ref": "decoy"}]})");
    // The codes are set as JSON values, not pasted into the text above, so the JSON library does
    // the escaping and the codes reach the module unchanged.
    loan["msp"]["EMPLEADO"] = k.employee;
    loan["msp"]["N_Prestamo"] = k.loan;
    // The balance must carry the loan's own code as well, or the look-up would not find the 1000
    // that the expected result starts from.
    loan["balances"][0]["loan"] = k.loan;
    loan["ledger"].push_back(
        {{"EMPLEADO", k.employee}, {"N_Prestamo", k.loan}, {"FECHA", "2021-01-02"}, {"Valor", 300}, {"Ref", "R"}});
    const host::LoanCase c = host::parse_case(loan.dump());

    // Set up here and not through run_on_postgres, because the schema must still exist after the
    // run for its rows to be counted.
    test_support::PostgresTestSchema schema;
    schema.load(test_support::world_of(c));
    outside::PostgresDatabase engine(schema.engine_connection());
    const ModuleRun on_postgres = run_module(engine, c);
    const ModuleRun on_sqlite = run_on_sqlite(c);
    // The 900 installment is more than the 700 still owed, so the row shows what the ledger left
    // of the balance: 1000 - 300.
    const std::vector<Row> expected = {{"K01", std::bit_cast<std::uint64_t>(700.0)}};
    EXPECT_EQ(on_postgres.rows, expected) << k.employee << " / " << k.loan;
    EXPECT_EQ(on_sqlite.rows, expected) << k.employee << " / " << k.loan;
    // A rejected ledger statement shows up as a message, so zero means that the quoted codes
    // formed a valid statement.
    EXPECT_EQ(on_postgres.messages, 0u) << k.employee << " / " << k.loan;
    // The two decoys and the loan's own row; the count comes back as text.
    EXPECT_EQ(schema.scalar("SELECT count(*) FROM LIB"), "3") << k.employee << " / " << k.loan;
  }
}

TEST(ModuleOnBothEngines, ServerGoneBeforeTheRunLeavesAFault) {
  const host::LoanCase c = host::parse_case(test_support::base_case().dump());
  test_support::PostgresTestSchema schema;
  schema.load(test_support::world_of(c));
  outside::PostgresDatabase engine(schema.engine_connection());
  // The engine is built while the server is still there, so the loss is met by the run and not by
  // the constructor.
  schema.terminate_engine_backend();
  // Only the presence of a fault is checked, not its wording. An empty fault would mean the loan
  // had been liquidated without its data.
  EXPECT_NE(run_module(engine, c).fault, "");
}

}  // namespace
