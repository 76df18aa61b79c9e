// diff --against's dry run never outlives diff and never costs it more than
// a bounded memory: a stop signal to diff reaches a dry run that hangs,
// which is killed when it does not end; a dry run dies with a diff that is
// killed; a flood on its standard error is cut; a crash is named as one,
// and diff ends with statuses of its own.  The module (misbehaving_module.cpp)
// misbehaves as it loads, in the dry run only, and leaves its process id.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct DryRunPayroll : PayrollFolder {
  DryRunPayroll() {
    EXPECT_EQ(tarvos({"init", "payroll.db"}).status, 0);
    Payroll p(file("payroll.db"));
    fill_small_payroll(p);
  }
  Args diff() const {
    return {"diff",          "payroll.db",     "--period",
            "2021-01",       "--payroll-type", "M",
            "--allow-empty", "--against",      TARVOS_MISBEHAVING_MODULE};
  }
  // A sanitizer build's dry run would catch the module's crash itself, report
  // it and exit: handle_segv=0 lets the signal end it, as in the shipped build.
  std::map<std::string, std::string> behaving(const std::string& behaviour) const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"TARVOS_TEST_MODULE_BEHAVIOUR", behaviour},
            {"TARVOS_TEST_MODULE_MARKER", file("child.pid")},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":handle_segv=0"}};
  }
  // The dry run's process id, once its module has loaded (within a minute).
  int child_pid() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (read_file(file("child.pid")).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string pid = read_file(file("child.pid"));
    return pid.empty() ? -1 : std::stoi(pid);
  }
};

// Whether the process has ended: gone, or a zombie its new parent has not
// reaped yet.
bool ended(int pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  stat >> number >> name >> state;
  return state == "Z";
}

// Waits up to ten seconds for it to end.
bool ends(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ended(pid);
}

TEST(DryRunChild, StopSignalReachesADryRunThatHangsAndEndsIt) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    DryRunPayroll f;
    const int diff = f.start_tarvos(f.diff(), f.behaving("hang"));
    const int child = f.child_pid();
    ASSERT_GT(child, 0) << read_file(f.file(".err"));
    kill(diff, signal);
    EXPECT_EQ(exit_status_of(diff), 128 + signal);
    EXPECT_THAT(read_file(f.file(".err")),
                HasSubstr(std::string(" was stopped: interrupted by SIG") + sigabbrev_np(signal) + "\n"));
    EXPECT_TRUE(ends(child));
    if (!ended(child)) kill(child, SIGKILL);
  }
}

TEST(DryRunChild, DryRunDiesWithDiff) {
  DryRunPayroll f;
  const int diff = f.start_tarvos(f.diff(), f.behaving("hang"));
  const int child = f.child_pid();
  ASSERT_GT(child, 0) << read_file(f.file(".err"));
  kill(diff, SIGKILL);
  EXPECT_EQ(exit_status_of(diff), 128 + SIGKILL);
  EXPECT_TRUE(ends(child));
  if (!ended(child)) kill(child, SIGKILL);
}

struct Misbehaviour {
  const char* behaviour;
  int status;
  const char* message;  // a part of diff's standard error
  const char* absent;   // never in it
};

void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.behaviour; }

class DryRunEnds : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(DryRunEnds, WithDiffsOwnStatusAndABoundedReport) {
  const Misbehaviour& m = GetParam();
  DryRunPayroll f;
  const Outcome run = f.tarvos(f.diff(), f.behaving(m.behaviour));
  EXPECT_EQ(run.status, m.status);
  EXPECT_THAT(run.err, HasSubstr(m.message));
  EXPECT_THAT(run.err, Not(HasSubstr(m.absent)));
  EXPECT_LT(run.err.size(), 16384u);
  EXPECT_EQ(run.out, "");
}

const Misbehaviour misbehaviours[] = {
    {"flood", 1, "bytes of the dry run's standard error cut]\n", "ended with exit status"},
    {"note_then_crash", 1,
     "a note before the crash\ntarvos: the dry run with the module " TARVOS_MISBEHAVING_MODULE
     " was killed by signal 11 (Segmentation fault)\n",
     "139"},
    // A liquidation's 3 means "the rows are in TAB_N"; diff has no such status.
    {"status_3", 1, "tarvos: the dry run with the module " TARVOS_MISBEHAVING_MODULE " ended with exit status 3\n",
     "cut]"},
};

INSTANTIATE_TEST_SUITE_P(DryRunChild, DryRunEnds, ::testing::ValuesIn(misbehaviours),
                         [](const ::testing::TestParamInfo<Misbehaviour>& info) { return info.param.behaviour; });

// The database argument handed down through a descriptor replaces the
// masked one the command line holds, and is not passed on further.
TEST(DryRunChild, DatabaseArgumentComesThroughTheDescriptor) {
  DryRunPayroll f;
  const int status = run_tarvos_raw(
      f, {"liquidate", "postgresql://u:***@nowhere/db", "--period", "2021-01", "--payroll-type", "M", "--dry-run"}, [] {
        int ends[2];
        if (pipe(ends) != 0 || write(ends[1], "payroll.db", 10) != 10) _exit(126);
        close(ends[1]);
        dup2(ends[0], 3);
        setenv("TARVOS_DATABASE_FD", "3", 1);
      });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(f.file(".err"));
  EXPECT_THAT(read_file(f.file(".err")), HasSubstr("a dry run"));
}

}  // namespace
}  // namespace payroll_test
