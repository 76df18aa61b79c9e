// --module before the command or after a command that runs the module: the
// one module the command loads, either way; two different ones refused.
// --version names the module and fails when it cannot be loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "payroll_fixture.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

using Args = std::vector<std::string>;

const std::string next_release = TARVOS_NEXT_RELEASE_MODULE;
const std::string missing_module = "/nonexistent/libtarvos.so.9";

// The small payroll, and each command that runs the module with its
// arguments and what it prints: the next release (which doubles every
// additional charge) shows in what it prints.
struct SmallPayroll : PayrollFolder {
  SmallPayroll() {
    EXPECT_EQ(tarvos({"init", "payroll.db"}).status, 0);
    Payroll p(file("payroll.db"));
    fill_small_payroll(p);
  }
};

struct ModuleCommand {
  const char* name;
  Args args;
};

void PrintTo(const ModuleCommand& c, std::ostream* os) { *os << c.name; }

const ModuleCommand module_commands[] = {
    {"liquidate", liquidate_args("payroll.db", "2021-01", "M", {"--dry-run", "--csv", "-", "--quiet"})},
    {"explain", {"explain", "payroll.db", "--period", "2021-01", "--payroll-type", "M", "--employee", "E1"}},
    {"case", {"case", TARVOS_CHARGED_CASE}},
};

Args with(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class ModuleAfterTheCommand : public testing::TestWithParam<ModuleCommand> {};

TEST_P(ModuleAfterTheCommand, LoadsTheModuleAsBeforeTheCommand) {
  SmallPayroll f;
  const Args& args = GetParam().args;
  const Outcome installed = f.tarvos(args);
  ASSERT_EQ(installed.status, 0) << installed.err;
  const Outcome before = f.tarvos(with({"--module", next_release}, args));
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_NE(before.out, installed.out) << "the next release changes nothing here";
  const Outcome after = f.tarvos(with(args, {"--module", next_release}));
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  // Both places naming the one file, spelled alike or not.
  const std::string spelled_apart = next_release.substr(0, next_release.rfind('/')) + "/../next_release/" +
                                    next_release.substr(next_release.rfind('/') + 1);
  for (const std::string& same : {next_release, spelled_apart}) {
    const Outcome both = f.tarvos(with(with({"--module", next_release}, args), {"--module", same}));
    EXPECT_EQ(both.status, 0) << same << "\n" << both.err;
    EXPECT_EQ(both.out, before.out) << same;
  }
  const Outcome refused = f.tarvos(with(args, {"--module", missing_module}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "tarvos: the deduction module " + missing_module + " cannot be used: No such file or directory\n");
  EXPECT_EQ(refused.out, "");
}

// Two different files are refused before anything is read, the line naming
// both, whichever of them loads.
TEST_P(ModuleAfterTheCommand, RefusesAnotherModuleThanTheOneBeforeTheCommand) {
  SmallPayroll f;
  const Args& args = GetParam().args;
  const std::string installed = std::string(TARVOS_BUILD_DIR) + "/libtarvos.so";
  for (const auto& [first, second] : {std::pair{installed, next_release}, std::pair{next_release, missing_module}}) {
    const Outcome run = f.tarvos(with(with({"--module", first}, args), {"--module", second}));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "tarvos: --module " + first + " before the command and --module " + second +
                           " after it name two modules; give one of them\n");
    EXPECT_EQ(run.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(ModuleOption, ModuleAfterTheCommand, testing::ValuesIn(module_commands),
                         test_support::PrintedName());

// A liquidation with --module after it names the module in its summary and
// writes that release's rows (AD1 of P1 doubled from 1.5).
TEST(ModuleOption, LiquidationWritesTheRowsOfTheModuleNamedAfterIt) {
  SmallPayroll f;
  const Outcome run = f.tarvos(liquidate_args("payroll.db", "2021-01", "M", {"--module", next_release}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("\n  module " + next_release + "\n"));
  EXPECT_EQ(Payroll(f.file("payroll.db")).rows("SELECT VALOR FROM TAB_N WHERE N_PRESTAMO = 'P1' AND CPTO = 'AD1'"),
            std::vector<std::string>{"0x1.8p+1"});  // 3
}

// The commands that do not run the module take no --module after them.
TEST(ModuleOption, CommandsThatRunNoModuleTakeNoneAfterThem) {
  SmallPayroll f;
  const Args commands[] = {{"init", "other.db"}, {"runs", "payroll.db"}};
  for (const Args& args : commands) {
    const Outcome run = f.tarvos(with(args, {"--module", next_release}));
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_THAT(run.err, HasSubstr("tarvos: The following arguments were not expected: " + next_release + " --module"))
        << args[0];
  }
}

// --version prints the module's line either way; a module that cannot be
// loaded also gets its reason on standard error and status 1.
struct VersionCase {
  const char* name;
  Args args;
  std::map<std::string, std::string> env;
  int status;
  std::string module_line;
  std::string err;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

const std::string missing_reason =
    "the deduction module " + missing_module + " cannot be used: No such file or directory";

const VersionCase version_cases[] = {
    {"variable naming no file",
     {"-V"},
     {{"TARVOS_MODULE", missing_module}},
     1,
     "module " + missing_module + " not loaded: " + missing_reason,
     "tarvos: " + missing_reason + "\n"},
    {"option naming no file",
     {"--module", missing_module, "--version"},
     {},
     1,
     "module " + missing_module + " not loaded: " + missing_reason,
     "tarvos: " + missing_reason + "\n"},
    {"option naming the next release",
     {"--module", next_release, "-V"},
     {{"TARVOS_MODULE", missing_module}},
     0,
     "module " + next_release + " (TARVOS@F, libtarvos_outside.so.1)",
     ""},
};

class Version : public testing::TestWithParam<VersionCase> {};

TEST_P(Version, FailsWhenTheModuleCannotBeLoaded) {
  PayrollFolder f;
  const VersionCase& c = GetParam();
  const Outcome run = f.tarvos(c.args, c.env);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out.rfind("tarvos ", 0), 0u) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\n" + c.module_line + "\nSQLite "));
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(ModuleOption, Version, testing::ValuesIn(version_cases), test_support::PrintedName());

}  // namespace
}  // namespace payroll_test
