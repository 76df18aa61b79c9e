// The liquidation end to end: the rows and trace it writes, and what it does
// on a re-run, with several workers, with --employee, and when it is killed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using nlohmann::json;
using Args = std::vector<std::string>;

const Args january = {"--period", "2021-01", "--payroll-type", "M"};

// A folder holding the small payroll in payroll.db.
struct SmallPayroll : PayrollFolder {
  SmallPayroll() {
    EXPECT_EQ(tarvos({"init", db}).status, 0);
    Payroll p(file(db));
    fill_small_payroll(p);
  }
  const std::string db = "payroll.db";
};

// ------------------------------------------------------- the rows it writes

// Every value of a result row by its column name, as the case reader wants it.
json value_of(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL: return nullptr;
    case SQLITE_INTEGER: return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT: return sqlite3_column_double(s, i);
    default: return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
  }
}

std::vector<json> query(sqlite3* db, const std::string& sql) {
  std::vector<json> rows;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (sqlite3_step(s) == SQLITE_ROW) {
    json row = json::object();
    for (int i = 0; i < sqlite3_column_count(s); ++i) row[sqlite3_column_name(s, i)] = value_of(s, i);
    rows.push_back(row);
  }
  sqlite3_finalize(s);
  return rows;
}

// Each loan of the payroll as a self-contained case, in the liquidation's
// loan order: the payroll's settings and switches, and the balances and
// ledger rows of its loan number (those of every employee, so that the
// ledger query must pick the loan's own).
std::vector<json> cases_of(const std::string& path, const std::string& period, const std::string& payroll_type) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const json cpr = query(db, "SELECT F_INI AS F_Ini, F_FIN AS F_Fin FROM CPR WHERE ID = '" + period + "'").at(0);
  const json tnm = query(db,
                         "SELECT DIV_ADIC AS Div_Adic, FAC_ADIC AS Fac_Adic, DIAS_MAX AS Dias_Max FROM TNM "
                         "WHERE ID = '" +
                             payroll_type + "'")
                       .at(0);
  const json settings = query(db, "SELECT CONCEPT AS concept, NAME AS name, VALUE AS value FROM SETTINGS");
  json switches = json::object();
  for (const json& s : query(db, "SELECT NAME, VALUE FROM SWITCHES"))
    switches[s["NAME"].get<std::string>()] = s["VALUE"];
  std::vector<json> cases;
  for (json loan : query(db,
                         "SELECT MSP.*, CMP.CPTO_K AS Cpto_K, CMP.CPTO_I AS Cpto_I, CMP.VLR_I_EXC AS Vlr_I_Exc, "
                         "CMP.CPTO_ADIC AS Cpto_Adic, CMP.VLR_MIN_ADIC AS Vlr_Min_Adic "
                         "FROM MSP JOIN CMP ON CMP.ID = MSP.CMP_ID ORDER BY EMPLEADO, N_PRESTAMO")) {
    json msp = json::object();
    for (const char* name : {"EMPLEADO", "N_Prestamo", "F_Inicio", "Vlr_Base", "Amortizacion", "Pag_Interes", "I",
                             "Per_I", "F_Ult_Dscto", "F_Ult_Int", "Cuota", "Prc_Adic", "Tp_Dias"}) {
      std::string column = name;
      for (char& c : column) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      msp[name] = loan[column];
    }
    json cmp = json::object();
    for (const char* name : {"Cpto_K", "Cpto_I", "Vlr_I_Exc", "Cpto_Adic", "Vlr_Min_Adic"}) cmp[name] = loan[name];
    const std::string number = loan["N_PRESTAMO"].get<std::string>();
    const json balances = query(db,
                                "SELECT CONCEPT AS concept, N_PRESTAMO AS loan, BALANCE AS balance FROM BALANCES "
                                "WHERE N_PRESTAMO = '" +
                                    number + "'");
    const json ledger = query(db,
                              "SELECT EMPLEADO, N_PRESTAMO AS N_Prestamo, FECHA, VALOR AS Valor, "
                              "VLR_DESC AS Vlr_Desc, REF AS Ref FROM LIB WHERE N_PRESTAMO = '" +
                                  number + "'");
    cases.push_back({{"msp", msp},
                     {"cmp", cmp},
                     {"cpr", cpr},
                     {"tnm", tnm},
                     {"settings", settings},
                     {"switches", switches},
                     {"balances", balances},
                     {"ledger", ledger}});
  }
  sqlite3_close_v2(db);
  return cases;
}

std::string bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The liquidation of every loan gives the rows and trace lines that `tarvos
// case` gives for the same loan on its own: the sample payroll (every method
// and setting) and the small one.
TEST(Liquidation, RowsAndTraceEqualTheCaseCommandLoanByLoan) {
  struct Payrolls {
    const char* what;
    bool demo;
    const char* period;
  };
  for (const Payrolls& p :
       {Payrolls{"sample payroll, February", true, "2023-02"}, Payrolls{"sample payroll, March", true, "2023-03"},
        Payrolls{"small payroll", false, "2021-01"}}) {
    SCOPED_TRACE(p.what);
    PayrollFolder folder;
    if (p.demo) {
      ASSERT_EQ(folder.tarvos({"init", "--demo", "payroll.db"}).status, 0);
    } else {
      ASSERT_EQ(folder.tarvos({"init", "payroll.db"}).status, 0);
      Payroll payroll(folder.file("payroll.db"));
      fill_small_payroll(payroll);
    }
    const Outcome run = folder.tarvos(liquidate_args("payroll.db", p.period, "M", {"--trace", "trace.txt"}));
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<json> cases = cases_of(folder.file("payroll.db"), p.period, "M");
    {
      std::ofstream out(folder.file("cases.jsonl"));
      for (const json& c : cases) out << c.dump() << "\n";
    }
    const Outcome results = folder.tarvos({"case", "--jsonl", "cases.jsonl"});
    ASSERT_EQ(results.status, 0) << results.err;

    std::vector<std::string> expected_rows;
    std::string expected_trace;
    std::istringstream lines(results.out);
    std::string line;
    for (const json& c : cases) {
      ASSERT_TRUE(std::getline(lines, line));
      const json result = json::parse(line);
      int seq = 0;
      for (const json& row : result["rows"])
        expected_rows.push_back(std::string(p.period) + "|M|" + c["msp"]["EMPLEADO"].get<std::string>() + "|" +
                                c["msp"]["N_Prestamo"].get<std::string>() + "|" + std::to_string(++seq) + "|" +
                                row["Cpto"].get<std::string>() + "|" + bits(row["Valor"].get<double>()));
      for (const json& t : result["trace"]) expected_trace += t.get<std::string>() + "\n";
    }
    Payroll payroll(folder.file("payroll.db"));
    EXPECT_EQ(payroll.tab_n(), expected_rows);
    EXPECT_FALSE(expected_rows.empty());
    EXPECT_EQ(read_file(folder.file("trace.txt")), expected_trace);
    EXPECT_FALSE(expected_trace.empty());
  }
}

// A re-run gives the same table; the rows of another period stay.
TEST(Liquidation, ReRunReplacesThePeriodsRowsWithTheSameRows) {
  SmallPayroll f;
  Payroll p(f.file(f.db));
  p.exec("INSERT INTO CPR VALUES ('2021-02', '2021-02-01', '2021-02-28')");
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-02", "M", {"--trace", "t"})).status, 0);
  const auto february = p.rows("SELECT * FROM TAB_N WHERE CPR_ID = '2021-02' ORDER BY 1, 2, 3, 4, 5");
  ASSERT_FALSE(february.empty());

  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "t"})).status, 0);
  const auto first = p.tab_n();
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "t"})).status, 0);
  EXPECT_EQ(p.tab_n(), first);
  EXPECT_EQ(p.rows("SELECT * FROM TAB_N WHERE CPR_ID = '2021-02' ORDER BY 1, 2, 3, 4, 5"), february);
  EXPECT_GT(first.size(), february.size());
}

// The sample payroll, ten times over, so that many loans are in flight.
void fill_large_payroll(PayrollFolder& folder) {
  ASSERT_EQ(folder.tarvos({"init", "--demo", "payroll.db"}).status, 0);
  Payroll p(folder.file("payroll.db"));
  p.exec(R"sql(
    WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 9)
    INSERT INTO MSP SELECT EMPLEADO || '-' || k, N_PRESTAMO || '-' || k, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION,
      PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA + k, PRC_ADIC, TP_DIAS FROM MSP, n;
    WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 9)
    INSERT INTO BALANCES SELECT CONCEPT, N_PRESTAMO || '-' || k, BALANCE * k / 3 FROM BALANCES, n;
    WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 9)
    INSERT INTO LIB SELECT EMPLEADO || '-' || k, N_PRESTAMO || '-' || k, FECHA, VALOR, VLR_DESC, REF FROM LIB, n;
  )sql");
}

// One worker or eight: the same TAB_N, the same CSV and the same trace, to
// the byte.
TEST(Liquidation, ResultsAreTheSameWhateverTheNumberOfWorkers) {
  PayrollFolder folder;
  fill_large_payroll(folder);
  Payroll p(folder.file("payroll.db"));
  const Args march = liquidate_args("payroll.db", "2023-03", "M");

  Args one = march;
  one.insert(one.end(), {"--threads", "1", "--csv", "one.csv", "--trace", "one.txt"});
  ASSERT_EQ(folder.tarvos(one).status, 0);
  const auto rows_one = p.tab_n();

  Args eight = march;
  eight.insert(eight.end(), {"--threads", "8", "--csv", "eight.csv", "--trace", "eight.txt"});
  const Outcome run = folder.tarvos(eight);
  ASSERT_EQ(run.status, 0) << run.err;

  EXPECT_GT(rows_one.size(), 2000u);
  EXPECT_EQ(p.tab_n(), rows_one);
  EXPECT_EQ(read_file(folder.file("eight.csv")), read_file(folder.file("one.csv")));
  EXPECT_EQ(read_file(folder.file("eight.txt")), read_file(folder.file("one.txt")));
  EXPECT_FALSE(read_file(folder.file("one.txt")).empty());
}

// --employee liquidates that employee's loans and replaces only their rows.
TEST(Liquidation, EmployeeOptionReplacesOnlyThatEmployeesRows) {
  SmallPayroll f;
  Payroll p(f.file(f.db));
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "t"})).status, 0);
  const auto before_e2 = p.rows("SELECT * FROM TAB_N WHERE EMPLEADO = 'E2' ORDER BY 4, 5");
  ASSERT_FALSE(before_e2.empty());

  p.exec("UPDATE MSP SET CUOTA = CUOTA - 10; UPDATE BALANCES SET BALANCE = 5000 WHERE N_PRESTAMO = 'P2'");
  const Outcome run =
      f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--employee", "E1", "--trace", "t", "--csv", "e1.csv"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(p.rows("SELECT * FROM TAB_N WHERE EMPLEADO = 'E2' ORDER BY 4, 5"), before_e2);
  EXPECT_EQ(p.rows("SELECT VALOR FROM TAB_N WHERE EMPLEADO = 'E1' AND N_PRESTAMO = 'P2'"),
            std::vector<std::string>{"0x1.368p+8"});  // 320.5 - 10 = 310.5
  const std::string csv = read_file(f.file("e1.csv"));
  EXPECT_THAT(csv, HasSubstr("\r\nE1,P2,1,K02,310.5\r\n"));
  EXPECT_THAT(csv, Not(HasSubstr("E2")));
}

// Killed after every row is written and before the commit, the run leaves the
// previous rows of the period whole, and no CSV or trace lines.
TEST(Liquidation, KilledRunLeavesThePreviousRowsWhole) {
  SmallPayroll f;
  Payroll p(f.file(f.db));
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt"})).status, 0);
  const auto before = p.tab_n();
  const std::string trace_before = read_file(f.file("trace.txt"));
  p.exec("UPDATE MSP SET CUOTA = CUOTA + 1");

  const std::string marker = f.file("holding");
  const int pid = f.start_tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt", "--csv", "rows.csv"}),
                                 {{"TARVOS_TEST_HOLD_BEFORE_COMMIT", marker}}, Command::with_test_hooks);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!file_exists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(file_exists(marker)) << read_file(f.file(".err"));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(p.tab_n(), before);
  EXPECT_FALSE(file_exists(f.file("rows.csv")));
  EXPECT_EQ(read_file(f.file("trace.txt")), trace_before);

  // The next run goes through and gives the new rows.
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt"})).status, 0);
  EXPECT_NE(p.tab_n(), before);
  EXPECT_EQ(p.tab_n().size(), before.size());
}

// The test hooks are the test command's alone: the shipped tarvos holds the
// name of no TARVOS_TEST_ variable, and told to hold its run before the
// commit it neither makes the marker nor waits; tarvos-test, built from the
// same sources, makes it and commits once it is removed.
TEST(Liquidation, OnlyTheTestCommandObeysTheTestHooks) {
  const std::string shipped = read_file(command_path(Command::shipped));
  ASSERT_FALSE(shipped.empty());
  EXPECT_THAT(shipped, Not(HasSubstr("TARVOS_TEST_")));
  EXPECT_THAT(read_file(command_path(Command::with_test_hooks)), HasSubstr("TARVOS_TEST_HOLD_BEFORE_COMMIT"));

  SmallPayroll f;
  Payroll p(f.file(f.db));
  const std::string marker = f.file("holding");
  const std::map<std::string, std::string> hold = {{"TARVOS_TEST_HOLD_BEFORE_COMMIT", marker}};
  // A shipped run that held would wait for the marker to go: it is let go
  // at once, the test failing all the same.
  const int shipped_pid = f.start_tarvos(liquidate_args(f.db, "2021-01", "M"), hold);
  ASSERT_GT(shipped_pid, 0);
  int shipped_status = 0;
  bool marker_made = false;
  const auto shipped_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(shipped_pid, &shipped_status, WNOHANG) == 0) {
    if (file_exists(marker)) {
      marker_made = true;
      std::remove(marker.c_str());
    }
    if (std::chrono::steady_clock::now() > shipped_deadline) kill(shipped_pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(marker_made || file_exists(marker));
  EXPECT_TRUE(WIFEXITED(shipped_status) && WEXITSTATUS(shipped_status) == 0) << read_file(f.file(".err"));
  const auto liquidated = p.tab_n();
  ASSERT_FALSE(liquidated.empty());

  p.exec("UPDATE MSP SET CUOTA = CUOTA + 1");
  const int pid = f.start_tarvos(liquidate_args(f.db, "2021-01", "M"), hold, Command::with_test_hooks);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!file_exists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool held = file_exists(marker);
  EXPECT_EQ(p.tab_n(), liquidated) << "committed before the marker went";
  std::remove(marker.c_str());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(held) << read_file(f.file(".err"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(f.file(".err"));
  EXPECT_NE(p.tab_n(), liquidated);
}

// The trace goes to tarvos-trace.txt in the current folder unless told, and
// each run appends to it.
TEST(Liquidation, TraceIsAppendedToTheDefaultFile) {
  SmallPayroll f;
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M")).status, 0);
  const std::string once = read_file(f.file("tarvos-trace.txt"));
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(once.substr(0, 14), " MSP:EMPLEADO ");
  ASSERT_EQ(f.tarvos(liquidate_args(f.db, "2021-01", "M")).status, 0);
  EXPECT_EQ(read_file(f.file("tarvos-trace.txt")), once + once);
}

// With no loan traced, no trace file is left behind (nor named in the
// summary) unless --trace asked for one, which is then made, empty.
TEST(Liquidation, NoTraceFileWhenNothingWasTraced) {
  SmallPayroll f;
  Payroll(f.file(f.db)).exec("DELETE FROM SETTINGS");
  Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(file_exists(f.file("tarvos-trace.txt")));
  EXPECT_THAT(run.err, Not(HasSubstr("trace")));

  run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "asked.txt"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(file_exists(f.file("asked.txt")));
  EXPECT_EQ(read_file(f.file("asked.txt")), "");
  EXPECT_THAT(run.err, HasSubstr("trace lines appended to asked.txt"));
}

// RFC 4180: a header, CRLF line ends, fields with a comma or a quote quoted
// with the quotes doubled, and amounts that read back as the same double.
TEST(Liquidation, CsvIsRfc4180WithExactAmounts) {
  SmallPayroll f;
  Payroll p(f.file(f.db));
  p.exec(R"sql(
    INSERT INTO MSP VALUES ('A,"B', 'P 1', 'C2', '2020-03-01', 0, 30, '', 0, 0, NULL, NULL, 0.1, 0, 'C');
    INSERT INTO BALANCES VALUES ('K02', 'P 1', 1e6);
    UPDATE MSP SET CUOTA = 1.0 / 3 WHERE N_PRESTAMO = 'P4';
  )sql");
  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--csv", "-", "--trace", "t"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& csv = run.out;
  EXPECT_EQ(csv.substr(0, 36), "EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR\r\n");
  EXPECT_THAT(csv, HasSubstr("\r\n\"A,\"\"B\",P 1,1,K02,0.1\r\n"));
  EXPECT_THAT(csv, HasSubstr("\r\nE2,P4,1,K02,0.3333333333333333\r\n"));

  // Every line's amount is the double TAB_N holds.
  std::vector<std::string> from_csv;
  std::istringstream lines(csv.substr(36));
  for (std::string line; std::getline(lines, line, '\n');) {
    ASSERT_EQ(line.back(), '\r');
    const double amount = std::strtod(line.substr(line.rfind(',') + 1).c_str(), nullptr);
    from_csv.push_back(bits(amount));
  }
  std::vector<std::string> from_table;
  for (const std::string& row : p.rows("SELECT VALOR FROM TAB_N ORDER BY EMPLEADO, N_PRESTAMO, SEQ"))
    from_table.push_back(row);
  EXPECT_EQ(from_csv, from_table);
}

// The summary counts loans, rows and every concept's total.
TEST(Liquidation, SummaryCountsLoansRowsAndConceptTotals) {
  SmallPayroll f;
  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "t"}));
  ASSERT_EQ(run.status, 0) << run.err;
  Payroll p(f.file(f.db));
  const std::string rows = p.rows("SELECT count(*) FROM TAB_N")[0];
  const std::string loans_with_rows = p.rows("SELECT count(DISTINCT N_PRESTAMO) FROM TAB_N")[0];
  EXPECT_THAT(run.err, HasSubstr("5 loans read, " + loans_with_rows + " loans with rows, " + rows + " rows written"));
  EXPECT_THAT(run.err, HasSubstr("loans per second"));
  // The totals to the cent, the whole part grouped in thousands.
  EXPECT_EQ(p.rows("SELECT CPTO, count(*), sum(VALOR) = 1850 FROM TAB_N WHERE CPTO = 'K01' GROUP BY CPTO"),
            std::vector<std::string>{"K01|3|1"});
  EXPECT_THAT(run.err, HasSubstr("  concept        rows                  total\n"
                                 "  AD1               2                   2.50\n"
                                 "  I01               3                 799.00\n"
                                 "  K01               3               1,850.00\n"
                                 "  K02               2                 390.00\n"));
}

// A total of millions shows its thousands grouped, as runs and the report
// show it.
TEST(Liquidation, SummaryGroupsTheThousandsOfATotal) {
  SmallPayroll f;
  Payroll(f.file(f.db))
      .exec(
          "UPDATE MSP SET CUOTA = 5869922 WHERE N_PRESTAMO = 'P4';"
          "UPDATE BALANCES SET BALANCE = 9000000 WHERE N_PRESTAMO = 'P4'");
  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "t"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("  K02               2           5,870,222.00\n"));
}

}  // namespace
}  // namespace payroll_test
