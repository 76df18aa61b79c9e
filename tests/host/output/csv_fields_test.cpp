// The CSV the command writes reads back, through a strict reader (Python's
// csv module), as the codes TAB_N holds: codes with commas, quotes, line
// ends, a leading '=' or blanks come back byte for byte, and every amount
// as the double TAB_N holds.  The run's CSV takes the codes a run accepts;
// a diff's takes whatever TAB_N holds, line ends too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

struct Code {
  const char* name;
  std::string text;
  bool printable;  // a run accepts it in MSP (a line end it refuses)
};

const Code codes[] = {
    {"a comma", "A,1", true},
    {"a quote", "O\"Brien", true},
    {"quotes around", "\"Q\"", true},
    {"a leading equals sign", "=1+2", true},
    {"a leading at sign and a plus", "@SUM(A1)+", true},
    {"blanks around", " B ", true},
    {"a semicolon", "a;b", true},
    {"letters beyond ASCII",
     "\xc3\x91"
     "and\xc3\xba",
     true},
    {"a line feed", "L\nF", false},
    {"a carriage return", "C\rR", false},
    {"a CR LF", "X\r\nY", false},
    {"a comma, a quote and a line feed", ",\"\n", false},
};

std::string literal(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The records of a CSV file as Python's csv module reads them, strict: a
// field badly quoted fails the test.
std::vector<std::vector<std::string>> read_back(const std::string& path) {
  const std::string command = std::string(TARVOS_PYTHON) +
                              " -c 'import csv, json, sys\n"
                              "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
                              "    print(json.dumps(list(csv.reader(f, strict=True))))' " +
                              path + " 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << "Python's csv module cannot read " << path << ": " << out;
  if (status != 0) return {};
  return nlohmann::json::parse(out).get<std::vector<std::vector<std::string>>>();
}

class CsvFields : public testing::TestWithParam<Engine> {};

// Each code as an employee code and a loan number of a loan of its own, and
// as the capital concept of the loans' concept set.
TEST_P(CsvFields, RunsCsvReadsBackAsTabN) {
  const Engine engine = GetParam();
  BothEngines both;
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  const std::string concept_code = "=K,\"9";
  sqlite.exec("INSERT INTO CMP VALUES ('C9', " + literal(concept_code) + ", '', 0, '', 0)");
  for (const Code& code : codes) {
    if (!code.printable) continue;
    sqlite.exec("INSERT INTO MSP VALUES (" + literal(code.text) + ", " + literal(code.text) +
                ", 'C9', '2020-03-01', 0, 30, '', 0, 0, NULL, NULL, 0.1, 0, 'C'); INSERT INTO BALANCES VALUES (" +
                literal(concept_code) + ", " + literal(code.text) + ", 1e6)");
  }
  if (engine == Engine::postgres) both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M", {"--csv", "out.csv"}));
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::vector<std::string>> records = read_back(both.folder.file("out.csv"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0], (std::vector<std::string>{"EMPLEADO", "N_PRESTAMO", "SEQ", "CPTO", "VALOR"}));
  std::vector<std::string> from_csv;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const std::vector<std::string>& r = records[i];
    ASSERT_EQ(r.size(), 5u) << "record " << i;
    from_csv.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "|" + bits(std::strtod(r[4].c_str(), nullptr)));
  }
  std::vector<std::string> from_table = both.rows(engine, "SELECT EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR FROM TAB_N");
  std::sort(from_csv.begin(), from_csv.end());
  std::sort(from_table.begin(), from_table.end());
  EXPECT_EQ(from_csv, from_table);
  for (const Code& code : codes) {
    if (code.printable) {
      EXPECT_THAT(from_csv, testing::Contains(HasSubstr(code.text + "|"))) << code.name;
    }
  }
}

// Each code as the employee code, the loan number and the concept of a row
// that appears from one period to the next (the first never liquidated).
TEST_P(CsvFields, DiffsCsvReadsBackAsTabN) {
  const Engine engine = GetParam();
  BothEngines both;
  both.exec(engine,
            "INSERT INTO CPR VALUES ('Q0', '2021-01-01', '2021-01-31'), ('Q1', '2021-02-01', '2021-02-28');"
            "INSERT INTO TNM VALUES ('M', 30, 1, 30)");
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    const std::string c = literal(codes[i].text);
    both.exec(engine, "INSERT INTO TAB_N VALUES ('Q1', 'M', " + c + ", " + c + ", 1, " + c + ", " +
                          std::to_string(i + 1) + ".5)");
  }
  ASSERT_FALSE(HasFailure());
  const Outcome run = both.folder.tarvos({"diff", both.database(engine), "--from", "Q0", "--to", "Q1", "--payroll-type",
                                          "M", "--allow-empty", "--csv", "out.csv"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::vector<std::string>> records = read_back(both.folder.file("out.csv"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"CHANGE", "EMPLEADO", "N_PRESTAMO", "CPTO", "FROM", "TO", "DIFFERENCE"}));
  std::vector<std::string> appeared, totals;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const std::vector<std::string>& r = records[i];
    ASSERT_EQ(r.size(), 7u) << "record " << i;
    if (r[0] == "appeared") {
      EXPECT_TRUE(r[1] == r[2] && r[2] == r[3]) << "record " << i << ": " << r[1] << " / " << r[2] << " / " << r[3];
      appeared.push_back(r[1]);
    } else {
      EXPECT_EQ(r[0], "total") << "record " << i;
      totals.push_back(r[3]);
    }
  }
  std::vector<std::string> expected;
  for (const Code& code : codes) expected.push_back(code.text);
  std::sort(expected.begin(), expected.end());
  std::sort(appeared.begin(), appeared.end());
  std::sort(totals.begin(), totals.end());
  EXPECT_EQ(appeared, expected);
  EXPECT_EQ(totals, expected);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, CsvFields, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
