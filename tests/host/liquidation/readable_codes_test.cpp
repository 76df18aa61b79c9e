// Codes that hold a C1 control or a bidirectional override, or bytes that
// are not UTF-8: liquidated, kept exact where a program reads them (TAB_N,
// the CSV, the trace, TARVOS_RUNS), shown escaped (\xNN) wherever a person
// reads them (the summary, the diff listing, runs, explain, the report).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct HiddenCode {
  const char* column;  // where the small payroll's plain code is renamed
  std::string plain;
  std::string code;   // the bytes the payroll holds
  std::string shown;  // how a person reads it
};

// One code of each class of character that hides or reorders what is read.
// (The concept fields hold 4 bytes.)
const HiddenCode hidden_codes[] = {
    {"CONCEPT", "K01", "K\xc2\x85", "K\\xc2\\x85"},  // NEL, a C1 control
    {"CONCEPT", "K02", "K\xc2\x9b", "K\\xc2\\x9b"},  // CSI, a C1 control
    {"CONCEPT", "I01",
     "\xe2\x80\xae"
     "I",
     "\\xe2\\x80\\xaeI"},  // RLO, an override
    {"EMPLEADO", "E3",
     "E\xe2\x81\xa6"
     "3",
     "E\\xe2\\x81\\xa63"},  // LRI, an isolate
};

std::string literal(const std::string& text) { return "'" + text + "'"; }

// The small payroll with the hidden codes in every table that holds them,
// and a period before it, to compare with.
void fill(BothEngines& both) {
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  sqlite.exec("INSERT INTO CPR VALUES ('2020-12', '2020-12-01', '2020-12-31')");
  for (const HiddenCode& c : hidden_codes) {
    const std::string set = " = " + literal(c.code) + " WHERE ";
    const std::string plain = " = " + literal(c.plain);
    if (std::string(c.column) == "EMPLEADO") {
      for (const char* table : {"MSP", "LIB"})
        sqlite.exec(std::string("UPDATE ") + table + " SET EMPLEADO" + set + "EMPLEADO" + plain);
      continue;
    }
    for (const char* column : {"CPTO_K", "CPTO_I"})
      sqlite.exec(std::string("UPDATE CMP SET ") + column + set + column + plain);
    for (const char* table : {"BALANCES", "SETTINGS"})
      sqlite.exec(std::string("UPDATE ") + table + " SET CONCEPT" + set + "CONCEPT" + plain);
  }
}

// What a person reads shows every hidden code that is in it escaped, and
// none as it is.
void expect_readable(const std::string& what, const std::string& text, const std::vector<std::string>& codes) {
  for (const HiddenCode& c : hidden_codes) {
    EXPECT_THAT(text, Not(HasSubstr(c.code))) << what << " holds " << c.shown << " as it is:\n" << text;
    if (std::find(codes.begin(), codes.end(), c.plain) != codes.end()) {
      EXPECT_THAT(text, HasSubstr(c.shown)) << what << " does not show " << c.shown << ":\n" << text;
    }
  }
}

class ReadableCodes : public testing::TestWithParam<Engine> {};

TEST_P(ReadableCodes, ShownEscapedWhereAPersonReadsAndExactElsewhere) {
  const Engine engine = GetParam();
  BothEngines both;
  fill(both);
  if (engine == Engine::postgres) both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::string db = both.database(engine);
  const std::string csv = both.folder.file("rows.csv");
  const std::string trace = both.folder.file("trace.txt");

  ASSERT_EQ(both.folder.tarvos(liquidate_args(db, "2020-12", "M")).status, 0);
  const Outcome run = both.folder.tarvos(liquidate_args(db, "2021-01", "M", {"--csv", csv, "--trace", trace}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> concepts = {"K01", "K02", "I01"};
  expect_readable("the summary", run.out + run.err, concepts);

  // Exact: TAB_N, the CSV, the trace and the run's record.
  const std::string csv_text = read_file(csv);
  for (const HiddenCode& c : hidden_codes) {
    const std::string column = std::string(c.column) == "EMPLEADO" ? "EMPLEADO" : "CPTO";
    EXPECT_NE(both.rows(engine, "SELECT count(*) FROM TAB_N WHERE " + column + " = " + literal(c.code)).at(0), "0")
        << c.shown;
    EXPECT_THAT(csv_text, HasSubstr(c.code + ",")) << c.shown << ":\n" << csv_text;
  }
  EXPECT_THAT(csv_text, Not(HasSubstr("\\x")));
  const std::string trace_text = read_file(trace);
  EXPECT_THAT(trace_text, HasSubstr(hidden_codes[0].code));
  EXPECT_THAT(trace_text, Not(HasSubstr("\\x")));
  const std::string totals = both.rows(engine, "SELECT TOTALS FROM TARVOS_RUNS WHERE CPR_ID = '2021-01'").at(0);
  for (const HiddenCode& c : hidden_codes)
    if (std::string(c.column) == "CONCEPT") {
      EXPECT_TRUE(nlohmann::json::parse(totals).contains(c.code)) << c.shown << ": " << totals;
    }

  // Escaped: every listing and page.
  const Outcome runs = both.folder.tarvos({"runs", db});
  ASSERT_EQ(runs.status, 0) << runs.err;
  expect_readable("tarvos runs", runs.out, concepts);
  EXPECT_THAT(runs.out, HasSubstr("K\\xc2\\x85 1,850.00"));

  const std::vector<std::string> diff_args = {"diff", db,        "--from",         "2020-12",
                                              "--to", "2021-01", "--payroll-type", "M"};
  const Outcome diff = both.folder.tarvos(diff_args);
  ASSERT_EQ(diff.status, 0) << diff.err;
  expect_readable("the diff listing", diff.out, {"K01", "K02", "I01", "E3"});
  std::vector<std::string> diff_csv_args = diff_args;
  diff_csv_args.insert(diff_csv_args.end(), {"--csv", "-"});
  const Outcome diff_csv = both.folder.tarvos(diff_csv_args);
  ASSERT_EQ(diff_csv.status, 0) << diff_csv.err;
  for (const HiddenCode& c : hidden_codes)
    EXPECT_THAT(diff_csv.out, HasSubstr(c.code + ",")) << c.shown << ":\n" << diff_csv.out;

  const Outcome explained = both.folder.tarvos(
      {"explain", db, "--period", "2021-01", "--payroll-type", "M", "--employee", hidden_codes[3].code});
  ASSERT_EQ(explained.status, 0) << explained.err;
  expect_readable("tarvos explain", explained.out, {"K01", "I01", "E3"});

  const Outcome page = both.folder.tarvos({"report", db, "--period", "2021-01", "--payroll-type", "M", "-o", "-"});
  ASSERT_EQ(page.status, 0) << page.err;
  expect_readable("the report", page.out, {"K01", "K02", "I01", "E3"});

  // A message quotes them escaped too.
  const Outcome unknown = both.folder.tarvos({"explain", db, "--period", "2021-01", "--payroll-type", "M", "--employee",
                                              hidden_codes[3].code, "--loan", "X\xe2\x80\xae"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.err, HasSubstr("MSP holds no loan 'X\\xe2\\x80\\xae' of the employee 'E\\xe2\\x81\\xa63'"));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ReadableCodes, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// Concept codes that are not UTF-8 (SQLite keeps any bytes; a PostgreSQL
// database of UTF-8 cannot hold them) keep a key each in TOTALS, their stray
// bytes as \xNN; a UTF-8 code keeps its key as it is.  runs and the report
// read them back and show each code as a message shows it.
struct TotalsKey {
  std::string plain;       // the small payroll's code
  std::string code_bytes;  // as SQL: the code's bytes
  std::string stored;      // its key in TOTALS, as JSON text
  std::string runs;        // its key as tarvos runs shows it
  std::string report;      // as the report's latest runs show it
};

const TotalsKey totals_keys[] = {
    {"K01", "X'4BC9'", R"("K\\xc9":)", R"(K\xc9 1,850.00)", R"(K\xc9 )"},
    {"K02", "X'4BE9'", R"("K\\xe9":)", R"(K\xe9 390.00)", R"(K\xe9 )"},
    {"I01", "X'49C389'", "\"I\xc3\x89\":", "I\xc3\x89 799.00", "I\xc3\x89 "},
};

TEST(TotalsKeys, CodesThatAreNotUtf8StayApartAndReadBack) {
  PayrollFolder folder;
  ASSERT_EQ(folder.tarvos({"init", folder.file("payroll.db")}).status, 0);
  Payroll sqlite(folder.file("payroll.db"));
  fill_small_payroll(sqlite);
  for (const TotalsKey& k : totals_keys) {
    const std::string code = "CAST(" + k.code_bytes + " AS TEXT)";
    for (const char* column : {"CPTO_K", "CPTO_I"})
      sqlite.exec(std::string("UPDATE CMP SET ") + column + " = " + code + " WHERE " + column + " = '" + k.plain + "'");
    for (const char* table : {"BALANCES", "SETTINGS"})
      sqlite.exec(std::string("UPDATE ") + table + " SET CONCEPT = " + code + " WHERE CONCEPT = '" + k.plain + "'");
  }
  ASSERT_FALSE(HasFailure());
  const Outcome run = folder.tarvos(liquidate_args(folder.file("payroll.db"), "2021-01", "M"));
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string totals = sqlite.rows("SELECT TOTALS FROM TARVOS_RUNS").at(0);
  EXPECT_THAT(totals, Not(HasSubstr("\xef\xbf\xbd")));
  EXPECT_EQ(nlohmann::json::parse(totals).size(), 4u) << totals;  // and the additional charge's AD1
  const Outcome runs = folder.tarvos({"runs", folder.file("payroll.db")});
  ASSERT_EQ(runs.status, 0) << runs.err;
  const Outcome page =
      folder.tarvos({"report", folder.file("payroll.db"), "--period", "2021-01", "--payroll-type", "M", "-o", "-"});
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string latest_runs = page.out.substr(page.out.find("latest-runs"));
  for (const TotalsKey& k : totals_keys) {
    EXPECT_THAT(totals, HasSubstr(k.stored)) << k.plain << ": " << totals;
    EXPECT_THAT(runs.out, HasSubstr(k.runs)) << k.plain << ":\n" << runs.out;
    EXPECT_THAT(latest_runs, HasSubstr(k.report)) << k.plain << ":\n" << latest_runs;
  }
}

}  // namespace
}  // namespace payroll_test
