// The command line the officer mistypes: a message that says what is wrong,
// every line of it beginning with "tarvos:", and exit status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct CommandLineCase {
  std::vector<std::string> args;
  const char* message;  // a line standard error must hold
};

const CommandLineCase mistyped[] = {
    {{"liquidat", "payroll.db"}, "tarvos: 'liquidat' is not a tarvos command; did you mean 'liquidate'?"},
    {{"dif"}, "tarvos: 'dif' is not a tarvos command; did you mean 'diff'?"},
    {{"rport", "payroll.db"}, "tarvos: 'rport' is not a tarvos command; did you mean 'report'?"},
    {{"report", "payroll.db", "--period", "P", "--payroll-type", "M"}, "tarvos: --output is required"},
    {{"payroll.db"},
     "tarvos: 'payroll.db' is not a tarvos command; the commands are case, init, liquidate, explain, runs, diff, "
     "report, help"},
    {{}, "tarvos: A subcommand is required"},
    {liquidate_args("payroll.db", "P", "M", {"--threads", "abc"}), "tarvos: --threads: 'abc' is not a number"},
    {liquidate_args("payroll.db", "P", "M", {"--threads", "2.5"}), "tarvos: --threads: '2.5' is not a whole number"},
    {liquidate_args("payroll.db", "P", "M", {"--threads", "0"}), "tarvos: --threads: Value 0 not in range 1 to 1024"},
    {{"liquidate", "payroll.db", "--period", "P"}, "tarvos: --payroll-type is required"},
    {{"init", "payroll.db", "--synthetic", "many"}, "tarvos: --synthetic: 'many' is not a number"},
    {{"diff", "payroll.db", "--from", "A", "--to", "B", "--payroll-type", "M", "--threshold", "ten"},
     "tarvos: --threshold: 'ten' is not a number"},
    {{"diff", "payroll.db", "--from", "A", "--to", "B", "--payroll-type", "M", "--threshold", "-1"},
     "tarvos: --threshold: '-1' is below 0"},
};

TEST(CommandLine, MistypedCommandLinesGetAClearMessageWithThePrefixOnEveryLine) {
  PayrollFolder f;
  for (const CommandLineCase& c : mistyped) {
    const Outcome run = f.tarvos(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_THAT(run.err, HasSubstr(std::string(c.message) + "\n"));
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("tarvos: ", 0), 0u) << run.err;
  }
}

// A number option takes plain decimal digits alone (a sign, and a decimal
// point for an amount): a value CLI11 would read as some number (hex, an
// exponent, nan, blanks, more than 64 bits) is refused with status 2 before
// anything is opened, the message naming the option and showing the value.
struct NumberCase {
  const char* option;
  std::string value;
  const char* message;  // after "tarvos: OPTION: "
};

const NumberCase hostile_numbers[] = {
    {"--threshold", "nan", "'nan' is not a number"},
    {"--threshold", "-nan", "'-nan' is not a number"},
    {"--threshold", "inf", "'inf' is not a number"},
    {"--threshold", "0x10", "'0x10' is not a number"},
    {"--threshold", "0x1p4", "'0x1p4' is not a number"},
    {"--threshold", "1e3", "'1e3' is not a number"},
    {"--threshold", " 5", "' 5' is not a number"},
    {"--threshold", "5 ", "'5 ' is not a number"},
    {"--threshold", "", "'' is not a number"},
    {"--threshold", ".", "'.' is not a number"},
    {"--threshold", "5.0.1", "'5.0.1' is not a number"},
    {"--threshold", "1" + std::string(400, '0'),
     "'10000000000000000000000000000000\u2026' (401 bytes) is beyond every amount"},
    {"--threshold",
     "\x1b[2J\xe2\x80\xae"
     "5",
     "'\\x1b[2J\\xe2\\x80\\xae5' is not a number"},
    {"--threads", "0x10", "'0x10' is not a number"},
    {"--threads", "1e1", "'1e1' is not a number"},
    {"--threads", "nan", "'nan' is not a number"},
    {"--threads", " 4", "' 4' is not a number"},
    {"--threads", "3.0", "'3.0' is not a whole number"},
    {"--synthetic", "0x10", "'0x10' is not a number"},
    {"--synthetic", "1e6", "'1e6' is not a number"},
    {"--synthetic", "0b11", "'0b11' is not a number"},
    {"--seed", "0x10", "'0x10' is not a number"},
    {"--seed", "-3", "'-3' is below 0"},
    {"--seed", "99999999999999999999", "'99999999999999999999' is beyond 18446744073709551615"},
    {"--shard", "0x1/2",
     "the shard '0x1/2' has K = '0x1', which is not a whole number; shards are counted from 1 to N = 2"},
    {"--shard", "1/ 2",
     "the shard '1/ 2' has N = ' 2', which is not a whole number; N counts the hosts, from 1 to 1000000"},
    {"--shard", "1/2\xc2\x9b",
     "the shard '1/2\\xc2\\x9b' has N = '2\\xc2\\x9b', which is not a whole number; N counts the hosts, from 1 to "
     "1000000"},
};

std::vector<std::string> command_line_of(const NumberCase& c) {
  const std::string option = c.option;
  if (option == "--threshold")
    return {"diff", "payroll.db", "--from", "A", "--to", "B", "--payroll-type", "M", option, c.value};
  if (option == "--synthetic" || option == "--seed") return {"init", "payroll.db", option, c.value};
  return liquidate_args("payroll.db", "P", "M", {option, c.value});
}

TEST(CommandLine, NumberOptionsTakePlainDecimalDigitsAlone) {
  PayrollFolder f;
  for (const NumberCase& c : hostile_numbers) {
    const Outcome run = f.tarvos(command_line_of(c));
    EXPECT_EQ(run.status, 2) << c.option << " " << c.value;
    EXPECT_THAT(run.err, HasSubstr("tarvos: " + std::string(c.option) + ": " + c.message + "\n"));
    EXPECT_FALSE(file_exists(f.file("payroll.db"))) << c.option << " " << c.value;
  }
}

// Digits are decimal whatever stands in front of them: CLI11 alone would read
// 010 as octal 8.
TEST(CommandLine, NumberOptionsReadZerosInFrontAsDecimal) {
  PayrollFolder f;
  const Outcome zeros = f.tarvos({"init", "zeros.db", "--synthetic", "010", "--seed", "+007"});
  ASSERT_EQ(zeros.status, 0) << zeros.err;
  EXPECT_THAT(zeros.err, HasSubstr("holds a synthetic payroll of 10 loans"));
  ASSERT_EQ(f.tarvos({"init", "plain.db", "--synthetic", "10", "--seed", "7"}).status, 0);
  Payroll with_zeros(f.file("zeros.db"));
  Payroll plain(f.file("plain.db"));
  EXPECT_EQ(with_zeros.rows("SELECT * FROM MSP"), plain.rows("SELECT * FROM MSP"));

  const std::string period = with_zeros.rows("SELECT ID FROM CPR ORDER BY ID").at(0);
  const std::string type = with_zeros.rows("SELECT ID FROM TNM ORDER BY ID").at(0);
  const Outcome run = f.tarvos(liquidate_args("zeros.db", period, type, {"--threads", "010"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(with_zeros.rows("SELECT THREADS FROM TARVOS_RUNS"), std::vector<std::string>{"10"});
}

// A URI given where the subcommand belongs is quoted masked.
TEST(CommandLine, MistypedCommandNeverShowsAPassword) {
  PayrollFolder f;
  const Outcome run = f.tarvos({"postgresql://officer:s3cret@localhost/payroll"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, Not(HasSubstr("s3cret")));
  EXPECT_THAT(run.err, HasSubstr("is not a tarvos command"));
}

// A connection string where a path or a code belongs, or as the database in
// a form libpq does not read (so that it would be taken for a SQLite file's
// path), is refused before anything is opened or made, and shown masked:
// never the password nor the first bytes of it.
struct ConnectionStringCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // a part of standard error
};

constexpr const char* secret = "Zebra-S3cret-pw";
const std::string uri = std::string("postgresql://postgres:") + secret + "@localhost/db";
const std::string upper_uri = std::string("POSTGRESQL://postgres:") + secret + "@localhost/db";
const std::string keywords = std::string("host=localhost password=") + secret;

const ConnectionStringCase connection_strings[] = {
    {"trace",
     {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--trace", uri},
     "tarvos: --trace: 'postgresql://postgres:***@localh"},
    {"csv", {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--csv", uri}, "tarvos: --csv: '"},
    {"csv_keywords",
     {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--csv", keywords},
     "tarvos: --csv: 'host=localhost password=***' is a database connection string"},
    {"csv_upper_case",
     {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--csv=" + upper_uri},
     "tarvos: --csv: 'POSTGRESQL://postgres:***@localh"},
    {"period", {"liquidate", "payroll.db", "--period", uri, "--payroll-type", "M"}, "tarvos: --period: '"},
    {"payroll_type",
     {"diff", "payroll.db", "--from", "A", "--to", "B", "--payroll-type", uri},
     "tarvos: --payroll-type: '"},
    {"employee",
     {"explain", "payroll.db", "--period", "P", "--payroll-type", "M", "--employee", uri},
     "tarvos: --employee: '"},
    {"report_output",
     {"report", "payroll.db", "--period", "P", "--payroll-type", "M", "-o", uri},
     "tarvos: --output: '"},
    {"diff_csv",
     {"diff", "payroll.db", "--from", "A", "--to", "B", "--payroll-type", "M", "--csv", uri},
     "tarvos: --csv: '"},
    {"case_file", {"case", uri}, "tarvos: FILE: '"},
    {"database_upper_case",
     {"liquidate", upper_uri, "--period", "P", "--payroll-type", "M"},
     "tarvos: the database 'POSTGRESQL://postgres:***@localh"},
    {"database_keywords",
     {"init", keywords, "--demo"},
     "tarvos: the database 'host=localhost password=***' is neither a SQLite file nor a PostgreSQL URI"},
    // Refused by the option's own check, which quotes the value masked.
    {"threads",
     {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--threads", uri},
     "tarvos: --threads: 'postgresql://postgres:***@localh"},
    {"shard",
     {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--shard", uri},
     "tarvos: --shard: the shard 'postgresql://postgres:***@localh"},
    {"threads_keywords",
     {"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--threads", keywords},
     "tarvos: --threads: 'host=localhost password=***' is not a number"},
};

void PrintTo(const ConnectionStringCase& c, std::ostream* os) { *os << c.name; }

class ConnectionStrings : public ::testing::TestWithParam<ConnectionStringCase> {};

TEST_P(ConnectionStrings, AreRefusedAsValuesAndShownMasked) {
  const ConnectionStringCase& c = GetParam();
  PayrollFolder f;
  const Outcome run = f.tarvos(c.args);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_THAT(run.err, ::testing::HasSubstr(c.message));
  EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("Zebra")));
  EXPECT_EQ(run.out, "");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(f.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".err", ".out"}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ConnectionStrings, ::testing::ValuesIn(connection_strings),
                         [](const ::testing::TestParamInfo<ConnectionStringCase>& info) { return info.param.name; });

}  // namespace
}  // namespace payroll_test
