// The help of every command in the program's words: the layout of one
// command's help against the text it must be, and the --help of every
// command of tarvos free of the parser's words (type names, REQUIRED,
// ranges and sets in brackets, CLI11's own phrases).
#include "host/cli/help_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "payroll_fixture.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A program of two commands, one of them with every kind of entry: a
// required argument and option, a default, a flag, options that exclude
// and need each other, a hidden one and a description that wraps.
struct Tally {
  CLI::App app{"tally: counts of a payroll", "tally"};
  CLI::App* count = nullptr;
  std::string database, period, mode, from, hidden, command;
  unsigned seed = 1;
  bool quick = false;

  Tally() {
    host::use_tarvos_help(app);
    app.require_subcommand(1);
    app.footer("Run 'tally COMMAND --help' for the options of a command.");
    count = app.add_subcommand("count", "count the loans of one payroll period");
    count->add_option("DB", database, "the payroll database")->required();
    count->add_option("--period", period, "the payroll period: an ID of CPR")->required()->option_text("ID");
    count->add_option("--seed", seed, "the seed of the sample")->capture_default_str()->option_text("N");
    CLI::Option* quick_flag = count->add_flag("-q,--quick", quick, "count without checking the loans");
    CLI::Option* from_option = count->add_option("--from", from, "the first employee")->option_text("CODE");
    count->add_option("--mode", mode, "how the loans are counted when the period holds more of them than fit a page")
        ->option_text("fast|slow")
        ->excludes(quick_flag)
        ->needs(from_option);
    count->add_option("--hidden", hidden, "never shown")->group("");
    CLI::App* help = app.add_subcommand("help", "show the help of COMMAND");
    help->add_option("COMMAND", command, "a tally command");
  }
};

TEST(HelpFormatter, LaysOutACommandAndTheProgramInTwoColumnsOfWords) {
  Tally t;
  EXPECT_EQ(t.count->help("tally"),
            "count the loans of one payroll period\n"
            "Usage: tally count DB --period ID [OPTIONS]\n"
            "\n"
            "Arguments:\n"
            "  DB                      the payroll database\n"
            "\n"
            "Options:\n"
            "  -h, --help              show this help\n"
            "  --period ID             the payroll period: an ID of CPR\n"
            "  --seed N                the seed of the sample (default: 1)\n"
            "  -q, --quick             count without checking the loans (not with --mode)\n"
            "  --from CODE             the first employee\n"
            "  --mode fast|slow        how the loans are counted when the period holds more\n"
            "                          of them than fit a page (only with --from; not with\n"
            "                          --quick)\n"
            "\n"
            "Run 'tally COMMAND --help' for the options of a command.\n");
  EXPECT_EQ(t.app.help(),
            "tally: counts of a payroll\n"
            "Usage: tally COMMAND\n"
            "\n"
            "Options:\n"
            "  -h, --help              show this help\n"
            "\n"
            "Commands:\n"
            "  count                   count the loans of one payroll period\n"
            "  help                    show the help of COMMAND\n"
            "\n"
            "Run 'tally COMMAND --help' for the options of a command.\n");
}

// The help of every tarvos command, with what no help may hold.
struct CommandHelp {
  const char* command;  // "": tarvos itself
  friend void PrintTo(const CommandHelp& c, std::ostream* out) { *out << (*c.command ? c.command : "tarvos"); }
};

const CommandHelp command_helps[] = {{""},     {"case"}, {"init"},   {"liquidate"}, {"explain"},
                                     {"runs"}, {"diff"}, {"report"}, {"help"}};

const char* const parser_words[] = {"TEXT",
                                    "UINT",
                                    "INT",
                                    "FLOAT",
                                    "REQUIRED",
                                    "Positionals",
                                    "Subcommand",
                                    "Excludes:",
                                    "Needs:",
                                    "[1 - ",
                                    "{",
                                    "Print this help message",
                                    "Display program version",
                                    "=tarvos-trace.txt"};

class EveryCommandHelp : public testing::TestWithParam<CommandHelp> {};

TEST_P(EveryCommandHelp, SpeaksNoneOfTheParsersWords) {
  PayrollFolder f;
  std::vector<std::string> args;
  if (*GetParam().command) args.push_back(GetParam().command);
  args.push_back("--help");
  const Outcome help = f.tarvos(args);
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_THAT(help.out, HasSubstr("  -h, --help              show this help\n"));
  for (const char* word : parser_words) EXPECT_THAT(help.out, Not(HasSubstr(word)));
}

INSTANTIATE_TEST_SUITE_P(Tarvos, EveryCommandHelp, testing::ValuesIn(command_helps), test_support::PrintedName());

// The database of a command is DB in its usage line, its required options
// spelled there with the values they take, and choices and defaults said
// in words.
TEST(TarvosHelp, NamesTheDatabaseAndTheRequiredOptionsAndSaysChoicesAndDefaultsInWords) {
  PayrollFolder f;
  const Outcome help = f.tarvos({"liquidate", "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_THAT(help.out, HasSubstr("\nUsage: tarvos liquidate DB --period ID --payroll-type ID [OPTIONS]\n"));
  EXPECT_THAT(help.out, HasSubstr("\n  --threads N             worker threads, 1 to 1024 (default: "));
  EXPECT_THAT(help.out, HasSubstr("\n  --on-ledger-error stop|continue\n"));
  EXPECT_THAT(help.out, HasSubstr("(default: tarvos-trace.txt)"));
  EXPECT_THAT(help.out, HasSubstr("\n  --verbose "));
  const Outcome init = f.tarvos({"init", "--help"});
  EXPECT_THAT(init.out, HasSubstr("(default: 1)\n"));
  EXPECT_THAT(init.out, HasSubstr("(not with --demo)\n"));
}

}  // namespace
}  // namespace payroll_test
