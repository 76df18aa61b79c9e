// The commands that only read a SQLite payroll (the dry run, diff, report,
// explain, runs): they read every committed row or refuse the file with one
// line, and they leave its folder as they found it: no -wal or -shm file that
// was not there, and none taken from a connection that holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

namespace fs = std::filesystem;

struct ReadOnlyCommand {
  const char* name;
  Args args;
};

const ReadOnlyCommand read_only_commands[] = {
    {"the dry run", liquidate_march({"--dry-run", "--csv", "-", "--trace", "/dev/null"})},
    {"diff", {"diff", "payroll.db", "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M"}},
    {"report", {"report", "payroll.db", "--period", "2023-03", "--payroll-type", "M", "-o", "-"}},
    {"explain", {"explain", "payroll.db", "--period", "2023-03", "--payroll-type", "M", "--employee", "E0004"}},
    {"runs", {"runs", "payroll.db"}},
};

// The names in a folder but the commands' .out and .err, in order.
std::vector<std::string> listing_of(const PayrollFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    if (entry.path().filename() != ".out" && entry.path().filename() != ".err")
      names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The demo payroll with February and March liquidated, in WAL mode with
// neither -wal nor -shm beside it (the last liquidation removed them), and
// what each command prints on it.
struct LiquidatedDemo {
  LiquidatedDemo() {
    fill_demo_payroll_copies(folder, 1);
    for (const char* period : {"2023-02", "2023-03"}) {
      const Outcome run = folder.tarvos(liquidate_args("payroll.db", period, "M"));
      EXPECT_EQ(run.status, 0) << run.err;
    }
    fs::remove(folder.file("tarvos-trace.txt"));
    EXPECT_EQ(listing_of(folder), std::vector<std::string>{"payroll.db"});
    for (const ReadOnlyCommand& command : read_only_commands) {
      const Outcome run = folder.tarvos(command.args);
      EXPECT_EQ(run.status, 0) << command.name << ": " << run.err;
      EXPECT_FALSE(run.out.empty()) << command.name;
      printed[command.name] = run.out;
    }
  }
  // A folder of its own holding a copy of the payroll.
  std::unique_ptr<PayrollFolder> copy() const {
    auto f = std::make_unique<PayrollFolder>();
    fs::copy_file(folder.file("payroll.db"), f->file("payroll.db"));
    return f;
  }
  PayrollFolder folder;
  std::map<std::string, std::string> printed;
};

TEST(ReadOnlyCommands, LeaveTheFolderAsTheyFoundIt) {
  const LiquidatedDemo demo;
  struct State {
    const char* what;
    const char* sql;  // run on the copy first
    bool held;        // another connection holds the file open meanwhile
    Args listing;     // the folder's names, before and after
  };
  const Args neither = {"payroll.db"};
  const Args both = {"payroll.db", "payroll.db-shm", "payroll.db-wal"};
  const State states[] = {
      {"in WAL mode with neither -wal nor -shm", "", false, neither},
      {"in the rollback-journal mode", "PRAGMA journal_mode = DELETE", false, neither},
      {"in WAL mode, held open by another connection", "", true, both},
  };
  for (const State& state : states) {
    for (const ReadOnlyCommand& command : read_only_commands) {
      SCOPED_TRACE(std::string(command.name) + " on a file " + state.what);
      const auto f = demo.copy();
      if (*state.sql) Payroll(f->file("payroll.db")).exec(state.sql);
      // Read before the other connection opens: closing a descriptor of the
      // file lets go of every lock this process holds on it.
      const std::string bytes = read_file(f->file("payroll.db"));
      std::unique_ptr<Payroll> holder;
      if (state.held) {
        holder = std::make_unique<Payroll>(f->file("payroll.db"));
        ASSERT_EQ(holder->rows("SELECT count(*) FROM MSP"), std::vector<std::string>{"279"});
      }
      ASSERT_EQ(listing_of(*f), state.listing);
      const Outcome run = f->tarvos(command.args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.out == demo.printed.at(command.name)) << run.out;
      EXPECT_EQ(listing_of(*f), state.listing);
      if (holder) {
        EXPECT_EQ(holder->rows("SELECT count(*) FROM MSP"), std::vector<std::string>{"279"});
      }
      EXPECT_TRUE(read_file(f->file("payroll.db")) == bytes) << "the file's bytes changed";
    }
  }
}

// A liquidation of March held before its commit (its rows written, not
// committed) while each command reads: the command prints what it printed
// before the liquidation began, the liquidation then commits, and the folder
// is left as it was before both.
TEST(ReadOnlyCommands, ReadTheCommittedPayrollWhileALiquidationIsUnderWay) {
  const LiquidatedDemo demo;
  for (const ReadOnlyCommand& command : read_only_commands) {
    SCOPED_TRACE(command.name);
    const auto f = demo.copy();
    std::vector<std::string> rows_before;
    {
      Payroll p(f->file("payroll.db"));
      p.exec("UPDATE MSP SET CUOTA = CUOTA + 1");
      rows_before = p.tab_n();
    }
    const Outcome before = f->tarvos(command.args);
    ASSERT_EQ(before.status, 0) << before.err;
    const std::vector<std::string> listing = listing_of(*f);
    ASSERT_EQ(listing, std::vector<std::string>{"payroll.db"});

    PayrollFolder officer;  // the liquidation's own outputs, out of the payroll's folder
    const std::string marker = officer.file("holding");
    const int pid = start_tarvos_raw(
        officer, liquidate_args(f->file("payroll.db"), "2023-03", "M", {"--trace", officer.file("trace.txt")}),
        [&] { setenv("TARVOS_TEST_HOLD_BEFORE_COMMIT", marker.c_str(), 1); }, Command::with_test_hooks);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!file_exists(marker) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(file_exists(marker)) << read_file(officer.file(".err"));

    const Outcome during = f->tarvos(command.args);
    fs::remove(marker);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(during.status, 0) << during.err;
    EXPECT_TRUE(during.out == before.out) << during.out;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(officer.file(".err"));
    EXPECT_EQ(listing_of(*f), listing);
    EXPECT_NE(Payroll(f->file("payroll.db")).tab_n(), rows_before);
  }
}

// Commits `sql` to the -wal of the file and leaves it there, as a writer
// that was killed leaves it (its connection neither checkpoints nor removes
// the -wal when it closes), then removes the -shm, which SQLite makes again
// from the -wal where it may write.
void commit_to_the_wal_only(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  const std::string script = "PRAGMA wal_autocheckpoint = 0; " + sql;
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  ASSERT_GT(file_size(path + "-wal"), 0u);
  ASSERT_TRUE(fs::remove(path + "-shm"));
}

// A file in WAL mode whose -shm is missing, in a folder that the reader
// cannot write: SQLite cannot read the rows committed to the -wal, and every
// command refuses the file with the same line rather than read it without
// them; the folder and the files stay as they were.
TEST(ReadOnlyCommands, RefuseAWalFileWhoseCommittedRowsTheyCannotReach) {
  const LiquidatedDemo demo;
  for (const ReadOnlyCommand& command : read_only_commands) {
    SCOPED_TRACE(command.name);
    const auto f = demo.copy();
    commit_to_the_wal_only(f->file("payroll.db"), "UPDATE TAB_N SET VALOR = VALOR + 1000 WHERE CPR_ID = '2023-03'");
    ASSERT_EQ(chmod(f->path().c_str(), 0755), 0);
    for (const char* name : {"payroll.db", "payroll.db-wal"}) ASSERT_EQ(chmod(f->file(name).c_str(), 0644), 0);
    const std::vector<std::string> listing = listing_of(*f);
    ASSERT_EQ(listing, (std::vector<std::string>{"payroll.db", "payroll.db-wal"}));
    const std::string bytes = read_file(f->file("payroll.db"));
    const std::string wal = read_file(f->file("payroll.db-wal"));
    const Outcome run = run_tarvos_as_nobody(*f, command.args);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.err,
              "tarvos: cannot read the database payroll.db: the folder . cannot be written (Permission denied), and "
              "SQLite keeps the database's -wal and -shm files there\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(listing_of(*f), listing);
    EXPECT_TRUE(read_file(f->file("payroll.db")) == bytes) << "the file's bytes changed";
    EXPECT_TRUE(read_file(f->file("payroll.db-wal")) == wal) << "the -wal's bytes changed";
  }
}

// The help of DB says "(only read)" of each command above, the dry run aside
// (liquidate writes when not asked for one), and of no command that writes.
TEST(ReadOnlyCommands, SayInTheirHelpThatTheDatabaseIsOnlyRead) {
  PayrollFolder f;
  for (const ReadOnlyCommand& command : read_only_commands) {
    const std::string& name = command.args.front();
    SCOPED_TRACE(name);
    const Outcome help = f.tarvos({name, "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // The description as one line, wherever the help wraps it.
    const std::string unwrapped = std::regex_replace(help.out, std::regex("\n +"), " ");
    if (name == "liquidate")
      EXPECT_THAT(unwrapped, testing::Not(testing::HasSubstr("(only read)")));
    else
      EXPECT_THAT(unwrapped, testing::HasSubstr("a SQLite file or a postgresql:// URI (only read)\n"));
  }
  const Outcome init = f.tarvos({"init", "--help"});
  EXPECT_EQ(init.status, 0) << init.err;
  EXPECT_THAT(init.out, testing::Not(testing::HasSubstr("(only read)")));
}

}  // namespace
}  // namespace payroll_test
