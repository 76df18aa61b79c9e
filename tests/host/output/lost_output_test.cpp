// Standard output that does not take what a command writes: a full disk
// (/dev/full), a pipe whose reader has gone before the command starts, and
// a reader that takes the first lines and goes (`| head -1`) when the output
// is larger than a pipe holds.  No command passes for a success then, nor
// ends by SIGPIPE without a word: one that changes nothing says so in one
// line and exits 1, and the payroll is as it was; a liquidation that
// committed keeps its status 3.  On both engines where a database is read.
// A dry run traces only to the file --trace names, and one whose CSV cannot
// be written says that nothing was written and exits 1.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "fault_fixture.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

// More than a pipe holds (64 KiB) and the first lines a reader takes.
constexpr std::size_t larger_than_a_pipe = 72 << 10;

// The demo payroll in six copies, and the employee E0004 with a copy of
// every loan of the demo besides his own, liquidated for February and March
// on the engine; the March rows in TAB_N are then raised by 1, so that a run
// that writes them shows.  case.json and cases.jsonl hold cases of E0004's
// loans.
struct LostOutputPayroll {
  explicit LostOutputPayroll(Engine engine) : engine(engine), database(both.database(engine)) {
    fill_demo_payroll_copies(both.folder, 6);
    {
      Payroll sqlite(both.sqlite_path());
      sqlite.exec(
          "INSERT INTO BALANCES SELECT CONCEPT, N_PRESTAMO || '-E4', BALANCE FROM BALANCES WHERE N_PRESTAMO IN "
          "(SELECT N_PRESTAMO FROM MSP WHERE EMPLEADO NOT LIKE '%-%');"
          "INSERT INTO MSP SELECT 'E0004', N_PRESTAMO || '-E4', CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, "
          "PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS FROM MSP "
          "WHERE EMPLEADO NOT LIKE '%-%'");
    }
    if (engine == Engine::postgres) both.copy_to_postgres();
    for (const char* period : {"2023-02", "2023-03"}) {
      const Outcome run =
          both.folder.tarvos(liquidate_args(database, period, "M", {"--trace", std::string(period) + ".txt"}));
      EXPECT_EQ(run.status, 0) << run.err;
    }
    march_rows = both.tab_n(engine);
    both.exec(engine, raise_march);
    const Outcome cases = both.folder.tarvos(
        {"explain", database, "--period", "2023-03", "--payroll-type", "M", "--employee", "E0004", "--case"});
    EXPECT_EQ(cases.status, 0) << cases.err;
    EXPECT_GT(cases.out.size(), larger_than_a_pipe);
    std::ofstream(both.folder.file("cases.jsonl")) << cases.out;
    std::ofstream(both.folder.file("case.json")) << cases.out.substr(0, cases.out.find('\n') + 1);
  }

  // TAB_N and the runs recorded.
  std::vector<std::string> state() {
    std::vector<std::string> rows = both.tab_n(engine);
    for (const std::string& run : both.rows(engine, "SELECT CPR_ID, ROWS_WRITTEN FROM TARVOS_RUNS ORDER BY 1, 2"))
      rows.push_back("run " + run);
    return rows;
  }

  static constexpr const char* raise_march = "UPDATE TAB_N SET VALOR = VALOR + 1 WHERE CPR_ID = '2023-03'";

  BothEngines both;
  Engine engine;
  std::string database;
  std::vector<std::string> march_rows;  // TAB_N as a liquidation of March leaves it
};

// How a command with hostile standard output ends.
enum class Ending {
  lost_output,    // one line: "tarvos: cannot write standard output: REASON", status 1
  dry_run_csv,    // the CSV not written and nothing written, then the summary; status 1
  committed_csv,  // the rows are in TAB_N, the CSV not written; status 3
  nothing_lost,   // nothing is written to standard output; status 0
};

struct Command {
  const char* what;
  Args args;                // "DB" stands for the payroll
  bool reads_database;      // run on both engines
  bool larger_than_a_pipe;  // its output: also into `| head -1`
  Ending ending;
};

const Args explain_e0004 = {"explain", "DB", "--period", "2023-03", "--payroll-type", "M", "--employee", "E0004"};
const Args diff_march = {"diff", "DB", "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M"};
const Args liquidate_march_to_stdout = liquidate_args("DB", "2023-03", "M", {"--csv", "-"});

Args with(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const Command commands[] = {
    {"runs", {"runs", "DB"}, true, false, Ending::lost_output},
    {"explain", explain_e0004, true, true, Ending::lost_output},
    {"explain --case", with(explain_e0004, {"--case"}), true, true, Ending::lost_output},
    {"diff", diff_march, true, true, Ending::lost_output},
    {"diff --csv -", with(diff_march, {"--csv", "-"}), true, true, Ending::lost_output},
    {"report -o -",
     {"report", "DB", "--period", "2023-03", "--payroll-type", "M", "-o", "-"},
     true,
     false,
     Ending::lost_output},
    {"a dry run with --csv -", with(liquidate_march_to_stdout, {"--dry-run"}), true, true, Ending::dry_run_csv},
    {"a liquidation with --csv -", with(liquidate_march_to_stdout, {"--trace", "run.txt"}), true, true,
     Ending::committed_csv},
    {"init", {"init", "DB"}, true, false, Ending::nothing_lost},
    {"case", {"case", "case.json"}, false, false, Ending::lost_output},
    {"case --jsonl", {"case", "--jsonl", "cases.jsonl"}, false, true, Ending::lost_output},
    {"--help", {"--help"}, false, false, Ending::lost_output},
    {"--version", {"--version"}, false, false, Ending::lost_output},
    {"init --help", {"init", "--help"}, false, false, Ending::lost_output},
    {"liquidate --help", {"liquidate", "--help"}, false, false, Ending::lost_output},
    {"explain --help", {"explain", "--help"}, false, false, Ending::lost_output},
    {"runs --help", {"runs", "--help"}, false, false, Ending::lost_output},
    {"diff --help", {"diff", "--help"}, false, false, Ending::lost_output},
    {"report --help", {"report", "--help"}, false, false, Ending::lost_output},
    {"case --help", {"case", "--help"}, false, false, Ending::lost_output},
};
struct HostileOutput {
  const char* what;
  const char* reason;                                         // why a write fails
  bool only_larger;                                           // only for output larger than a pipe
  int (*run)(const PayrollFolder& folder, const Args& args);  // the exit status
};

const HostileOutput hostile_outputs[] = {
    {"a full disk", "No space left on device", false,
     [](const PayrollFolder& folder, const Args& args) {
       return exit_status_of(start_tarvos_raw(folder, args, [] {
         const int full = open("/dev/full", O_WRONLY);
         if (full < 0 || dup2(full, 1) < 0) _exit(126);
       }));
     }},
    {"a pipe without reader", "Broken pipe", false,
     [](const PayrollFolder& folder, const Args& args) {
       return exit_status_of(start_tarvos_raw(folder, args, [] {
         int ends[2];
         if (pipe(ends) != 0) _exit(126);
         close(ends[0]);
         dup2(ends[1], 1);
       }));
     }},
    {"a reader that takes the first lines and goes", "Broken pipe", true,
     [](const PayrollFolder& folder, const Args& args) {
       int ends[2];
       EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
       const int pid = start_tarvos_raw(folder, args, [&] {
         if (dup2(ends[1], 1) < 0) _exit(126);
       });
       close(ends[1]);
       char first[4096];
       EXPECT_GT(read(ends[0], first, sizeof first), 0);
       close(ends[0]);
       return exit_status_of(pid);
     }},
};

class LostOutput : public testing::TestWithParam<Engine> {};

TEST_P(LostOutput, EveryCommandSaysSoAndChangesNothing) {
  const Engine engine = GetParam();
  LostOutputPayroll f(engine);
  ASSERT_FALSE(testing::Test::HasFailure());
  for (const Command& c : commands) {
    if (engine == Engine::postgres && !c.reads_database) continue;
    for (const HostileOutput& output : hostile_outputs) {
      if (output.only_larger && !c.larger_than_a_pipe) continue;
      SCOPED_TRACE(std::string(c.what) + " into " + output.what);
      Args args = c.args;
      std::replace(args.begin(), args.end(), std::string("DB"), f.database);
      const std::vector<std::string> before = f.state();
      const int status = output.run(f.both.folder, args);
      const std::string err = read_file(f.both.folder.file(".err"));
      const std::string written = std::string("cannot write standard output: ") + output.reason;
      switch (c.ending) {
        case Ending::lost_output:
          EXPECT_EQ(status, 1);
          EXPECT_EQ(err, "tarvos: " + written + "\n");
          break;
        case Ending::dry_run_csv:
          EXPECT_EQ(status, 1);
          EXPECT_EQ(err.find("tarvos: the CSV was not written: " + written +
                             "; nothing was written, TAB_N keeps its rows (a dry run)\n"),
                    0u)
              << err;
          EXPECT_THAT(err, HasSubstr("1953 loans read"));
          break;
        case Ending::committed_csv:
          EXPECT_EQ(status, 3);
          EXPECT_EQ(err.find("tarvos: the rows are in TAB_N, but the CSV was not written: " + written + "\n"), 0u)
              << err;
          EXPECT_THAT(err, HasSubstr("trace lines appended to run.txt"));
          break;
        case Ending::nothing_lost:
          EXPECT_EQ(status, 0);
          EXPECT_EQ(err, "");
          break;
      }
      // Removed when it is there, so that the next row's check is its own.
      EXPECT_FALSE(std::filesystem::remove(f.both.folder.file("tarvos-trace.txt")));
      if (c.ending == Ending::committed_csv) {
        EXPECT_EQ(f.both.tab_n(engine), f.march_rows);
        f.both.exec(engine, LostOutputPayroll::raise_march);
      } else {
        EXPECT_EQ(f.state(), before);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, LostOutput, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// A dry run writes only what it was asked for: the CSV, and the trace to the
// file --trace names; the summary says when it wrote no trace.  A CSV it
// cannot write leaves TAB_N as it was all the same: the status and the words
// say that nothing was written.
struct DryRunCase {
  const char* what;
  Args options;
  int status;
  const char* line;   // a line of standard error
  const char* trace;  // the file the trace lines go to, or none
};

const DryRunCase dry_run_cases[] = {
    {"no --trace",
     {"--csv", "rows.csv"},
     0,
     "  no trace written: a dry run traces only to the file --trace names\n",
     nullptr},
    {"--trace", {"--csv", "rows.csv", "--trace", "dry.txt"}, 0, "  trace lines appended to dry.txt\n", "dry.txt"},
    {"a CSV on a full disk",
     {"--csv", "/dev/full"},
     1,
     "tarvos: the CSV was not written: cannot write /dev/full: No space left on device; nothing was written, TAB_N "
     "keeps its rows (a dry run)\n",
     nullptr},
    {"a CSV on a full disk, with --trace",
     {"--csv", "/dev/full", "--trace", "dry.txt"},
     1,
     "tarvos: the CSV was not written: cannot write /dev/full: No space left on device; nothing was written, TAB_N "
     "keeps its rows (a dry run)\n",
     "dry.txt"},
};

class DryRunOutputs : public testing::TestWithParam<Engine> {};

TEST_P(DryRunOutputs, TracesOnlyWhereAskedAndAnUnwrittenCsvWritesNothing) {
  const Engine engine = GetParam();
  BothEngines both;
  fill_demo_payroll_copies(both.folder, 1);
  if (engine == Engine::postgres) both.copy_to_postgres();
  const std::string database = both.database(engine);
  const Outcome real = both.folder.tarvos(liquidate_args(database, "2023-03", "M", {"--trace", "real.txt"}));
  ASSERT_EQ(real.status, 0) << real.err;
  const std::string real_trace = read_file(both.folder.file("real.txt"));
  ASSERT_FALSE(real_trace.empty());
  both.exec(engine, "UPDATE TAB_N SET VALOR = VALOR + 1");
  const std::vector<std::string> before = both.tab_n(engine);
  for (const DryRunCase& c : dry_run_cases) {
    SCOPED_TRACE(c.what);
    Args options = c.options;
    options.push_back("--dry-run");
    const Outcome dry = both.folder.tarvos(liquidate_args(database, "2023-03", "M", options));
    EXPECT_EQ(dry.status, c.status);
    EXPECT_THAT(dry.err, HasSubstr(c.line));
    EXPECT_THAT(dry.err, HasSubstr("a dry run: nothing was written, every table keeps its rows"));
    EXPECT_EQ(both.tab_n(engine), before);
    EXPECT_FALSE(std::filesystem::remove(both.folder.file("tarvos-trace.txt")));
    if (c.trace) {
      EXPECT_EQ(read_file(both.folder.file(c.trace)), real_trace);
      std::filesystem::remove(both.folder.file(c.trace));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DryRunOutputs, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// A dry run not given --trace writes no trace, so the default trace file's
// name is no concern of it: a payroll file of that name is read, while a
// run that would append its trace there is still refused.
TEST(DryRunOutputs, LeavesTheDefaultTracePathAloneWhenItTracesNothing) {
  BothEngines both;
  fill_demo_payroll_copies(both.folder, 1);
  const std::string database = both.folder.file("tarvos-trace.txt");
  std::filesystem::copy_file(both.sqlite_path(), database);
  const Outcome dry = both.folder.tarvos(liquidate_args(database, "2023-03", "M", {"--dry-run"}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  const Outcome run = both.folder.tarvos(liquidate_args(database, "2023-03", "M"));
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("is the database"));
}

}  // namespace
}  // namespace payroll_test
