// The SQLite file a command works on is one file for the whole command:
// what is no regular file at its path (a FIFO, a folder, a device) is refused
// at once, never waited on, even when another program swaps it in while the
// command opens its connections; and a file put in the place of the one the
// run opened first stops the run with one line, nothing written.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tarvos/tarvos.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fault_fixture.h"
#include "host/store/factory/engine_factory.h"

namespace payroll_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// `tarvos ARGS` in the folder, killed when it has not ended within
// `seconds` (the test then fails) or when the test process ends first.
Outcome bounded_run(const PayrollFolder& folder, const Args& args, int seconds = 60) {
  const int pid = start_tarvos_raw(folder, args, [] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  Outcome outcome;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "tarvos " << testing::PrintToString(args) << " did not end within " << seconds << " s";
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = read_file(folder.file(".out"));
  outcome.err = read_file(folder.file(".err"));
  return outcome;
}

// The commands that open the database, each on `path`.
std::vector<Args> commands_on(const std::string& path) {
  return {
      {"liquidate", path, "--period", "2023-03", "--payroll-type", "M", "--threads", "4"},
      {"liquidate", path, "--period", "2023-03", "--payroll-type", "M", "--dry-run", "--csv", "-"},
      {"runs", path},
      {"report", path, "--period", "2023-03", "--payroll-type", "M", "-o", "-"},
      {"diff", path, "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M"},
  };
}

TEST(DatabaseFile, WhatIsNoRegularFileIsRefusedAtOnceNamingIt) {
  PayrollFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("payroll.fifo").c_str(), 0600), 0);
  fs::create_directory(folder.file("payroll.d"));
  struct Special {
    const char* what;
    std::string path;
    std::string message;
  };
  const Special specials[] = {
      {"a FIFO", "payroll.fifo", "tarvos: payroll.fifo is a FIFO, not a database file\n"},
      {"a folder", "payroll.d", "tarvos: payroll.d is a folder, not a database file\n"},
      {"a device", "/dev/null", "tarvos: /dev/null is a character device, not a database file\n"},
  };
  for (const Special& s : specials)
    for (const Args& command : commands_on(s.path)) {
      SCOPED_TRACE(std::string(s.what) + ": tarvos " + testing::PrintToString(command));
      const Outcome run = bounded_run(folder, command, 20);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, s.message);
    }
  EXPECT_FALSE(file_exists(folder.file("payroll.fifo-journal")));
  EXPECT_FALSE(file_exists("/dev/null-journal"));
}

// Swaps payroll.db and a FIFO (renameat2 RENAME_EXCHANGE) on a thread of its
// own until stopped, for at most a minute, and leaves the payroll at
// payroll.db.  Most pauses between swaps are below a millisecond, shorter
// than a command's open; one in eight, with the payroll at payroll.db, is
// longer than a whole run.
class FifoSwapper {
 public:
  explicit FifoSwapper(const PayrollFolder& folder) : db_(folder.file("payroll.db")), fifo_(folder.file("swap.fifo")) {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make " << fifo_;
    thread_ = std::thread([this] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      for (unsigned n = 0; !stop_ && std::chrono::steady_clock::now() < until; ++n) {
        if (::renameat2(AT_FDCWD, db_.c_str(), AT_FDCWD, fifo_.c_str(), RENAME_EXCHANGE) != 0) {
          ADD_FAILURE() << "cannot swap " << db_ << " and " << fifo_;
          return;
        }
        ++swaps_;
        std::this_thread::sleep_for(std::chrono::microseconds(n % 8 == 1 ? 50000 : n % 1000));
      }
    });
  }
  ~FifoSwapper() { stop(); }
  FifoSwapper(const FifoSwapper&) = delete;
  FifoSwapper& operator=(const FifoSwapper&) = delete;

  // Stops swapping, frees whatever waits to read either FIFO (a reader
  // blocked in its open), and puts the payroll back at payroll.db.
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    for (const std::string& name : {db_, fifo_}) {
      const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    struct stat st {};
    if (::stat(db_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      ::renameat2(AT_FDCWD, db_.c_str(), AT_FDCWD, fifo_.c_str(), RENAME_EXCHANGE);
  }
  unsigned swaps() const { return swaps_; }

 private:
  std::string db_, fifo_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> swaps_{0};
  std::thread thread_;
};

// tarvos_world_open on `path` on a thread of its own: its status and last
// error, or a failure when it does not return within 30 s (`release` then
// frees what it waits on).
std::pair<tarvos_status, std::string> bounded_world_open(const std::string& path, FifoSwapper& release) {
  auto opening = std::async(std::launch::async, [&path] {
    tarvos_world* world = nullptr;
    const tarvos_status status = tarvos_world_open(path.c_str(), &world);
    const std::string error = tarvos_last_error();
    if (status == TARVOS_OK) tarvos_world_free(world);
    return std::make_pair(status, error);
  });
  if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "tarvos_world_open did not return within 30 s";
    release.stop();
  }
  return opening.get();
}

TEST(DatabaseFile, APathSwappedWithAFifoNeverHoldsACommandNorTheCInterface) {
  PayrollFolder reference;
  fill_demo_payroll_copies(reference, 1);
  ASSERT_EQ(reference.tarvos(liquidate_march()).status, 0);
  const std::vector<std::string> liquidated = Payroll(reference.file("payroll.db")).tab_n();

  PayrollFolder folder;
  fill_demo_payroll_copies(folder, 1);
  const std::vector<Args> commands = {commands_on("payroll.db")[0], commands_on("payroll.db")[2]};
  const std::string path = folder.file("payroll.db");
  int liquidations = 0;
  {
    FifoSwapper swapper(folder);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < until && !testing::Test::HasFailure();
         ++round) {
      for (const Args& command : commands) {
        SCOPED_TRACE("tarvos " + command[0] + ", round " + std::to_string(round));
        const Outcome run = bounded_run(folder, command);
        if (run.status == 0) {
          liquidations += command[0] == "liquidate";
          continue;
        }
        EXPECT_EQ(run.status, 1);
        // Refused where it opened the FIFO, or at the commit, which finds the
        // FIFO in the file's place.
        EXPECT_THAT(run.err, MatchesRegex("tarvos: ([A-Za-z0-9' ]+: )?(payroll\\.db is a FIFO, not a database file|the "
                                          "database file payroll\\.db was replaced during the run: it is not the "
                                          "file the run opened first)\n"));
      }
      for (int i = 0; i < 10; ++i) {
        const auto [status, error] = bounded_world_open(path, swapper);
        if (status == TARVOS_OK) continue;
        EXPECT_EQ(status, TARVOS_ERROR_WORLD);
        EXPECT_EQ(error, "cannot open the payroll database " + path + ": it is a FIFO, not a database file");
      }
    }
    swapper.stop();
    EXPECT_GT(swapper.swaps(), 0u);
  }
  // The runs that were refused wrote nothing; those that ran wrote the
  // rows of the payroll.
  Payroll payroll(path);
  EXPECT_EQ(payroll.tab_n(), liquidations > 0 ? liquidated : std::vector<std::string>{});
}

// The store's connection is open when another file is put at its path: the
// run's readers and workers refuse to open it, the commit refuses to go into
// the run's file now that the path names another, and the run, its previous
// rows deleted meanwhile, ends without a change to either file.
TEST(DatabaseFile, AFileReplacedDuringTheRunStopsItWithNothingWritten) {
  PayrollFolder folder;
  fill_demo_payroll_copies(folder, 1);
  ASSERT_EQ(folder.tarvos(liquidate_march()).status, 0);
  fs::copy_file(folder.file("payroll.db"), folder.file("other.db"));
  Payroll(folder.file("other.db")).exec("DELETE FROM TAB_N");
  const std::vector<std::string> rows = Payroll(folder.file("payroll.db")).tab_n();
  ASSERT_FALSE(rows.empty());

  const std::string path = folder.file("payroll.db");
  const std::string replaced = path + " was replaced during the run: it is not the file the run opened first";
  {
    const std::unique_ptr<host::PayrollStore> store = host::open_payroll_store(path, host::StoreAccess::existing);
    const std::unique_ptr<host::Liquidation> run =
        store->begin_liquidation({"2023-03", "M", {}}, std::chrono::milliseconds(1000), {});
    run->delete_scope_rows();
    ASSERT_EQ(::renameat2(AT_FDCWD, folder.file("other.db").c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE), 0);
    struct Opening {
      const char* what;
      std::function<void()> open;
    };
    const Opening openings[] = {
        {"a worker's connection", [&] { store->open_worker_connection(); }},
        {"the loan reader's", [&] { run->loans_apart(); }},
        {"the check for loans held twice", [&] { run->for_each_duplicate_loan([](const auto&) {}); }},
        {"the commit, on the run's own connection", [&] { run->commit(); }},
    };
    for (const Opening& o : openings) {
      SCOPED_TRACE(o.what);
      try {
        o.open();
        ADD_FAILURE() << "opened the file put in the run's place";
      } catch (const host::StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr(replaced));
        EXPECT_THAT(e.what(), Not(HasSubstr("\n")));
      }
    }
  }
  EXPECT_EQ(Payroll(folder.file("other.db")).tab_n(), rows) << "the run's own file changed";
  EXPECT_EQ(Payroll(path).tab_n(), std::vector<std::string>{}) << "the file put in its place changed";
}

}  // namespace
}  // namespace payroll_test
