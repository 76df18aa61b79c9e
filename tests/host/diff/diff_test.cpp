// `tarvos diff` end to end on TAB_N rows written by hand: what counts as a
// change, the key it is matched by, exact amounts, the threshold, the
// totals, and that the database is only read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Args = std::vector<std::string>;

// Two periods of payroll type M.  A's rows against B's: one deduction the
// same, one changed, one gone, one new, one changed by the last bit of its
// double, one whose two rows of a concept (SEQ 1 and 2) add up to B's one
// row, and a code that CSV must quote.  A third payroll type's rows must
// not count.
struct TwoPeriods : PayrollFolder {
  TwoPeriods() {
    EXPECT_EQ(tarvos({"init", db}).status, 0);
    Payroll p(file(db));
    p.exec(R"sql(
      INSERT INTO CPR VALUES ('A', '2021-01-01', '2021-01-31'), ('B', '2021-02-01', '2021-02-28');
      INSERT INTO TNM VALUES ('M', 30, 1, 30), ('Q', 15, 1, 15);
      INSERT INTO TAB_N VALUES
        ('A', 'M', 'E1', 'P1', 1, 'K01', 100), ('A', 'M', 'E1', 'P1', 2, 'I01', 10),
        ('A', 'M', 'E1', 'P2', 1, 'K01', 50),
        ('A', 'M', 'E2', 'P3', 1, 'K02', 0.1 + 0.2),
        ('A', 'M', 'E,"3', 'P4', 1, 'K02', 7),
        ('A', 'M', 'E5', 'P5', 1, 'ADIC', 1), ('A', 'M', 'E5', 'P5', 2, 'ADIC', 2),
        ('A', 'Q', 'E9', 'P9', 1, 'K01', 999),
        ('B', 'M', 'E1', 'P1', 1, 'K01', 100), ('B', 'M', 'E1', 'P1', 2, 'I01', 25),
        ('B', 'M', 'E2', 'P3', 1, 'K02', 0.3),
        ('B', 'M', 'E,"3', 'P4', 1, 'K02', 7),
        ('B', 'M', 'E5', 'P5', 1, 'ADIC', 3),
        ('B', 'M', 'E6', 'P6', 1, 'K01', 40);
    )sql");
  }
  Args diff(Args more = {}) const {
    Args args = {"diff", db, "--from", "A", "--to", "B", "--payroll-type", "M"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  const std::string db = "payroll.db";
};

TEST(Diff, CsvListsEveryChangeExactlyWithTheTotalsPerConcept) {
  TwoPeriods f;
  const Outcome run = f.tarvos(f.diff({"--csv", "-"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "CHANGE,EMPLEADO,N_PRESTAMO,CPTO,FROM,TO,DIFFERENCE\r\n"
            "changed,E1,P1,I01,10,25,15\r\n"
            "disappeared,E1,P2,K01,50,,-50\r\n"
            "changed,E2,P3,K02,0.30000000000000004,0.3,-0.00000000000000005551115123125783\r\n"
            "appeared,E6,P6,K01,,40,40\r\n"
            "total,,,ADIC,3,3,0\r\n"
            "total,,,I01,10,25,15\r\n"
            "total,,,K01,150,140,-10\r\n"
            "total,,,K02,7.3,7.3,0\r\n");
}

TEST(Diff, ThresholdLeavesOutSmallChangesButNotTheirTotals) {
  TwoPeriods f;
  // At least 40 up or down: the loan gone (-50) and the new one (+40).
  const Outcome run = f.tarvos(f.diff({"--threshold", "40", "--csv", "-"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, Not(HasSubstr("changed,")));
  EXPECT_THAT(run.out, HasSubstr("disappeared,E1,P2,K01,50,,-50\r\n"));
  EXPECT_THAT(run.out, HasSubstr("appeared,E6,P6,K01,,40,40\r\n"));
  EXPECT_THAT(run.out, HasSubstr("total,,,I01,10,25,15\r\n"));
}

TEST(Diff, TextNamesThePeriodsAndCountsTheChangesPerConcept) {
  TwoPeriods f;
  const Outcome run = f.tarvos(f.diff());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("TAB_N from period 'A' to period 'B', payroll type 'M':\n", 0), 0u) << run.out;
  EXPECT_THAT(run.out, HasSubstr("4 changes listed"));
  // K01: 150 to 140, one appeared, one disappeared, none changed.
  EXPECT_THAT(
      run.out,
      HasSubstr("  K01                150.00             140.00             -10.00         1            1        0\n"));
  EXPECT_THAT(
      run.out,
      HasSubstr("  all                170.30             175.30               5.00         1            1        2\n"));
}

// The listing shows each amount to the cent, whatever binary noise its
// double carries, in columns that stay in line; the CSV keeps it exact.
TEST(Diff, TextShowsAmountsToTheCentInAlignedColumns) {
  PayrollFolder f;
  ASSERT_EQ(f.tarvos({"init", "payroll.db"}).status, 0);
  Payroll p(f.file("payroll.db"));
  p.exec(R"sql(
    INSERT INTO CPR VALUES ('A', '2021-01-01', '2021-01-31'), ('B', '2021-02-01', '2021-02-28');
    INSERT INTO TNM VALUES ('M', 30, 1, 30);
    INSERT INTO TAB_N VALUES ('A', 'M', 'E1', 'P1', 1, 'SVIV', 680.4000000000001),
                             ('B', 'M', 'E1', 'P1', 1, 'SVIV', 729.0000000000001),
                             ('A', 'M', 'E2', 'P2', 1, 'K01', 1234567.891), ('B', 'M', 'E2', 'P2', 1, 'K01', 0.5);
  )sql");
  const Args args = {"diff", "payroll.db", "--from", "A", "--to", "B", "--payroll-type", "M"};
  const Outcome run = f.tarvos(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string header =
      "  change      EMPLEADO     N_PRESTAMO   CPTO               from               to       difference\n";
  const std::string sviv =
      "  changed     E1           P1           SVIV             680.40           729.00            48.60\n";
  const std::string k01 =
      "  changed     E2           P2           K01        1,234,567.89             0.50    -1,234,567.39\n";
  EXPECT_THAT(run.out, HasSubstr(header + sviv));
  EXPECT_THAT(run.out, HasSubstr(k01));
  EXPECT_EQ(sviv.size(), header.size());
  EXPECT_EQ(k01.size(), header.size());
  Args csv = args;
  csv.insert(csv.end(), {"--csv", "-"});
  EXPECT_THAT(f.tarvos(csv).out,
              HasSubstr("changed,E1,P1,SVIV,680.4000000000001,729.0000000000001,48.60000000000002\r\n"));
}

// The database is only read: a read-only file in a read-only folder will do
// (in the rollback-journal mode; a file in WAL mode is read through a -shm
// file, which cannot be made there, and is refused:
// tests/host/store/read_only_commands_test.cpp), and nothing in it changes.  Run
// as root, the command runs as nobody, for whom the permissions hold.
TEST(Diff, ReadsAReadOnlyDatabaseInAReadOnlyFolderAndChangesNothing) {
  TwoPeriods f;
  const std::vector<std::string> before = Payroll(f.file(f.db)).everything();
  ASSERT_EQ(Payroll(f.file(f.db)).rows("PRAGMA journal_mode = DELETE"), std::vector<std::string>{"delete"});
  const std::string as_reader = geteuid() == 0 ? "TMPDIR=" + f.temporary_folder_for_any_user() +
                                                     " setpriv --reuid=65534 --regid=65534 --clear-groups "
                                               : "";
  ASSERT_EQ(chmod(f.file(f.db).c_str(), 0444), 0);
  ASSERT_EQ(chmod(f.path().c_str(), 0555), 0);
  const std::string command =
      as_reader + TARVOS_BUILD_DIR + "/tarvos diff " + f.file(f.db) + " --from A --to B --payroll-type M --csv - 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  const int status = pclose(p);
  chmod(f.path().c_str(), 0700);
  chmod(f.file(f.db).c_str(), 0644);
  EXPECT_EQ(status, 0) << out;
  EXPECT_THAT(out, HasSubstr("appeared,E6,P6,K01,,40,40\r\n"));
  EXPECT_EQ(Payroll(f.file(f.db)).everything(), before);
}

TEST(Diff, UnknownPeriodOrPayrollTypeOrDatabaseIsNamed) {
  TwoPeriods f;
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{"diff", f.db, "--from", "A", "--to", "C", "--payroll-type", "M"}, "the payroll period 'C' is not in CPR"},
      {{"diff", f.db, "--from", "A'; DROP TABLE TAB_N; --", "--to", "B", "--payroll-type", "M"},
       "the payroll period 'A'; DROP TABLE TAB_N; --' is not in CPR"},
      {{"diff", f.db, "--from", "A", "--to", "B", "--payroll-type", "X"}, "the payroll type 'X' is not in TNM"},
      {{"diff", "missing.db", "--from", "A", "--to", "B", "--payroll-type", "M"},
       "the database file missing.db does not exist"},
  };
  for (const auto& c : cases) {
    const Outcome run = f.tarvos(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, std::string("tarvos: ") + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(file_exists(f.file("missing.db")));
  EXPECT_EQ(Payroll(f.file(f.db)).rows("SELECT count(*) FROM TAB_N"), std::vector<std::string>{"14"});
}

// --csv FILE replaces the file whole, and a failed diff leaves it as it was.
TEST(Diff, CsvFileAppearsOnlyWhenTheDiffWentThrough) {
  TwoPeriods f;
  const std::string out = f.file("changes.csv");
  ASSERT_EQ(f.tarvos(f.diff({"--csv", "changes.csv"})).status, 0);
  const std::string first = read_file(out);
  EXPECT_EQ(first.rfind("CHANGE,EMPLEADO", 0), 0u) << first;
  Payroll(f.file(f.db)).exec("UPDATE TAB_N SET VALOR = 'lots' WHERE EMPLEADO = 'E6'");
  const Outcome run = f.tarvos(f.diff({"--csv", "changes.csv"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("the TAB_N row of employee 'E6' loan 'P6' in the period 'B' cannot be read"));
  EXPECT_EQ(read_file(out), first);
}

// The small payroll liquidated by this release of the module, and the next
// release (tests/support/module_release/), which doubles every additional charge
// (AD1: 1.5 for P1, 1 for P5) and changes nothing else.
struct LiquidatedByThisRelease : PayrollFolder {
  LiquidatedByThisRelease() {
    EXPECT_EQ(tarvos({"init", db}).status, 0);
    {
      Payroll p(file(db));
      fill_small_payroll(p);
    }
    const Outcome run = tarvos(liquidate_args(db, "2021-01", "M", {"--trace", "run.txt"}));
    EXPECT_EQ(run.status, 0) << run.err;
  }
  Args diff(const std::string& module, Args more = {}) const {
    Args args = {"diff", db, "--period", "2021-01", "--payroll-type", "M", "--against", module};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  const std::string db = "payroll.db";
};

TEST(DiffAgainst, ListsExactlyWhatTheNextReleaseChangesAndWritesNothing) {
  LiquidatedByThisRelease f;
  const std::string bytes = read_file(f.file(f.db));
  const std::vector<std::string> before = Payroll(f.file(f.db)).everything();
  const std::string trace = read_file(f.file("run.txt"));
  const Outcome run = f.tarvos(f.diff(TARVOS_NEXT_RELEASE_MODULE, {"--csv", "-"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "CHANGE,EMPLEADO,N_PRESTAMO,CPTO,FROM,TO,DIFFERENCE\r\n"
            "changed,E1,P1,AD1,1.5,3,1.5\r\n"
            "changed,E3,P5,AD1,1,2,1\r\n"
            "total,,,AD1,2.5,5,2.5\r\n"
            "total,,,I01,799,799,0\r\n"
            "total,,,K01,1850,1850,0\r\n"
            "total,,,K02,390,390,0\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(f.file(f.db)), bytes);
  EXPECT_EQ(Payroll(f.file(f.db)).everything(), before);
  EXPECT_EQ(read_file(f.file("run.txt")), trace);
  EXPECT_FALSE(file_exists(f.file("tarvos-trace.txt")));
}

TEST(DiffAgainst, TextNamesTheModuleAndTheThresholdAppliesAsToPeriods) {
  LiquidatedByThisRelease f;
  const Outcome run = f.tarvos(f.diff(TARVOS_NEXT_RELEASE_MODULE, {"--threshold", "1.2"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(std::string("TAB_N of period '2021-01', payroll type 'M', against a dry run with the "
                                      "module ") +
                              TARVOS_NEXT_RELEASE_MODULE + ", changes of at least 1.2:\n",
                          0),
            0u)
      << run.out;
  EXPECT_THAT(run.out, HasSubstr(" P1 "));
  EXPECT_THAT(run.out, Not(HasSubstr(" P5 ")));
  EXPECT_THAT(run.out, HasSubstr("1 change listed\n"));
  EXPECT_THAT(
      run.out,
      HasSubstr("  AD1                  2.50               5.00               2.50         0            0        2\n"));
}

// The same release against itself changes nothing; a period liquidated in
// part (rows of one loan gone, one changed by hand) shows what the dry run
// would put back.
TEST(DiffAgainst, SameReleaseListsOnlyRowsThatDifferFromItsOwnRun) {
  LiquidatedByThisRelease f;
  const std::string module = std::string(TARVOS_BUILD_DIR) + "/libtarvos.so";
  Outcome run = f.tarvos(f.diff(module, {"--csv", "-"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, Not(HasSubstr("changed,")));
  Payroll(f.file(f.db))
      .exec(
          "DELETE FROM TAB_N WHERE N_PRESTAMO = 'P2'; UPDATE TAB_N SET VALOR = 1 WHERE "
          "N_PRESTAMO = 'P4'");
  run = f.tarvos(f.diff(module, {"--csv", "-"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "CHANGE,EMPLEADO,N_PRESTAMO,CPTO,FROM,TO,DIFFERENCE\r\n"
            "appeared,E1,P2,K02,,300,300\r\n"
            "changed,E2,P4,K02,1,90,89\r\n"
            "total,,,AD1,2.5,2.5,0\r\n"
            "total,,,I01,799,799,0\r\n"
            "total,,,K01,1850,1850,0\r\n"
            "total,,,K02,1,390,389\r\n");
}

// What goes wrong says what, with the status of the part that refused; the
// listing and the database stay as they were.
const char* const diff_takes_no_module =
    "tarvos: diff takes no --module (it runs no deduction module of its own); to compare a period with a dry run of "
    "another release of the module, use --period ID --against FILE\n";

TEST(DiffAgainst, ErrorsNameWhatIsWrong) {
  LiquidatedByThisRelease f;
  const std::string module = TARVOS_NEXT_RELEASE_MODULE;
  const struct {
    Args args;
    int status;
    const char* message;  // the first line of standard error
  } cases[] = {
      {f.diff("/nonexistent/libtarvos.so.9"), 1,
       "tarvos: the deduction module /nonexistent/libtarvos.so.9 cannot be used: No such file or directory\n"},
      {f.diff(f.file(f.db)), 1, "tarvos: the deduction module "},
      {{"diff", f.db, "--period", "2021-02", "--payroll-type", "M", "--against", module},
       1,
       "tarvos: the payroll period '2021-02' is not in CPR"},
      {{"diff", f.db, "--period", "2021-01", "--payroll-type", "Q", "--against", module},
       1,
       "tarvos: the payroll type 'Q' is not in TNM"},
      {{"diff", f.db, "--period", "2021-01", "--payroll-type", "M"}, 2, "tarvos: --period requires --against"},
      {{"diff", f.db, "--from", "2021-01", "--payroll-type", "M", "--against", module},
       2,
       "tarvos: --against requires --period"},
      {{"diff", f.db, "--from", "2021-01", "--period", "2021-01", "--payroll-type", "M", "--against", module},
       2,
       "tarvos: --from excludes --period"},
      {f.diff(""), 2, "tarvos: --against: the module file is not named"},
      // --module after diff, as --against was once spelled, or with the two
      // periods: refused before any other fault, the line naming --against.
      {{"diff", f.db, "--period", "2021-01", "--payroll-type", "M", "--module", module}, 2, diff_takes_no_module},
      {{"diff", f.db, "--from", "2021-01", "--to", "2021-01", "--payroll-type", "M", "--module", module},
       2,
       diff_takes_no_module},
      {{"diff", f.db, "--period", "2021-01", "--module"}, 2, diff_takes_no_module},
      {{"diff", f.db, "--payroll-type", "M"}, 2, "tarvos: --from is required"},
      {{"diff", f.db, "--from", "2021-01", "--payroll-type", "M"}, 2, "tarvos: --to is required"},
  };
  const std::vector<std::string> before = Payroll(f.file(f.db)).everything();
  const std::set<std::string> files = f.files();
  for (const auto& c : cases) {
    const Outcome run = f.tarvos(c.args);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  EXPECT_EQ(Payroll(f.file(f.db)).everything(), before);
  EXPECT_EQ(f.files(), files);
}

// --module before diff names the module of the process, which diff does not
// load: two periods compare without it, and the dry run loads the module
// --against names, not that one.
TEST(DiffAgainst, ModuleBeforeDiffIsNotTheModuleOfTheDryRun) {
  LiquidatedByThisRelease f;
  const Outcome periods = f.tarvos({"--module", "/nonexistent/libtarvos.so.9", "diff", f.db, "--from", "2021-01",
                                    "--to", "2021-01", "--payroll-type", "M", "--csv", "-"});
  ASSERT_EQ(periods.status, 0) << periods.err;
  EXPECT_THAT(periods.out, HasSubstr("total,,,AD1,2.5,2.5,0\r\n"));
  const Outcome same_release =
      f.tarvos({"--module", TARVOS_NEXT_RELEASE_MODULE, "diff", f.db, "--period", "2021-01", "--payroll-type", "M",
                "--against", std::string(TARVOS_BUILD_DIR) + "/libtarvos.so", "--csv", "-"});
  ASSERT_EQ(same_release.status, 0) << same_release.err;
  EXPECT_THAT(same_release.out, Not(HasSubstr("changed,")));
  EXPECT_THAT(same_release.out, HasSubstr("total,,,AD1,2.5,2.5,0\r\n"));
}

// A dry run that dies says nothing itself: the command says how it ended,
// with a status of its own.  The module here passes the check and traps as it loads.
TEST(DiffAgainst, DryRunEndedByASignalIsNamed) {
  LiquidatedByThisRelease f;
  const Outcome run = f.tarvos(f.diff(TARVOS_TRAPPING_MODULE, {"--csv", "changes.csv"}),
                               {{"TARVOS_TEST_MODULE_MARKER", f.file("marker")}, {"TARVOS_TEST_MODULE_TRAP", "1"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("tarvos: the dry run with the module ") + TARVOS_TRAPPING_MODULE +
                         " was killed by signal 4 (Illegal instruction)\n");
  EXPECT_TRUE(file_exists(f.file("marker")));
  EXPECT_FALSE(file_exists(f.file("changes.csv")));
}

// A loan the dry run refuses fails it: its line, its status, no listing,
// and a --csv file left as it was.
TEST(DiffAgainst, DryRunThatFailsGivesItsLineAndLeavesTheCsvFile) {
  LiquidatedByThisRelease f;
  ASSERT_EQ(f.tarvos(f.diff(TARVOS_NEXT_RELEASE_MODULE, {"--csv", "changes.csv"})).status, 0);
  const std::string first = read_file(f.file("changes.csv"));
  Payroll(f.file(f.db)).exec("UPDATE MSP SET CUOTA = 'lots' WHERE N_PRESTAMO = 'P3'");
  const Outcome dry_run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--dry-run"}));
  ASSERT_NE(dry_run.status, 0);
  const Outcome run = f.tarvos(f.diff(TARVOS_NEXT_RELEASE_MODULE, {"--csv", "changes.csv"}));
  EXPECT_EQ(run.status, dry_run.status);
  EXPECT_EQ(run.err, dry_run.err);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(f.file("changes.csv")), first);
}

}  // namespace
}  // namespace payroll_test
