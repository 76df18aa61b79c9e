// The command line the officer mistypes: a message that says what is wrong,
// every line of it beginning with "tarvos:", and exit status 2.
#include <gtest/gtest.h>

#include <sstream>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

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
     "report"},
    {{}, "tarvos: A subcommand is required"},
    {{"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--threads", "abc"},
     "tarvos: --threads: 'abc' is not a number"},
    {{"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--threads", "2.5"},
     "tarvos: --threads: '2.5' is not a whole number"},
    {{"liquidate", "payroll.db", "--period", "P", "--payroll-type", "M", "--threads", "0"},
     "tarvos: --threads: Value 0 not in range 1 to 1024"},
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
    EXPECT_NE(run.err.find(std::string(c.message) + "\n"), std::string::npos) << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("tarvos: ", 0), 0u) << run.err;
  }
}

// A URI given where the subcommand belongs is quoted masked.
TEST(CommandLine, MistypedCommandNeverShowsAPassword) {
  PayrollFolder f;
  const Outcome run = f.tarvos({"postgresql://officer:s3cret@localhost/payroll"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("is not a tarvos command"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace payroll_test
