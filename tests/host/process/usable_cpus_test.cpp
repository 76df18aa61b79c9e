// The CPUs the process may use, the default of --threads: its affinity mask,
// or fewer under a cgroup v2 CPU quota of its cgroup or of one above it, read
// from a fake /proc and /sys tree; and a liquidation under taskset.
#include "host/process/usable_cpus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "payroll_fixture.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

// One case: the test lays out files in an empty folder, hands that folder to usable_cpus as the
// root together with affinity, and compares the result with expected.
struct CpuTree {
  const char* name;
  // Keys carry no leading slash: joining an absolute path to the root with the / operator would
  // drop the root and name the machine's real /proc or /sys.
  std::map<std::string, std::string> files;  // path under the root: text
  // Passed in as a number, not read from the process, so the cases give the same result on a
  // machine with any number of CPUs.
  unsigned affinity;
  unsigned expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of CpuTree.
void PrintTo(const CpuTree& c, std::ostream* os) { *os << c.name; }

// Two levels deep, so that a case can put a quota on the scope itself, on the slice above it, or
// on both.
const char* const in_a_slice = "0::/machine.slice/payroll.scope\n";

// A cpu.max holds quota and period, and their quotient is rounded up: 150000 / 100000 gives 2,
// 50000 / 100000 gives 1. With 6 CPUs on the scope and 3 on its parent, the smaller, 3, counts.
// "max", a negative quota and a zero period set no limit, so the affinity of 8 stands. The v1 and
// "/../elsewhere" cases plant a quota of one CPU that must not be used: reading it would show as 1
// instead of 8.
const CpuTree cpu_trees[] = {
    {"no cgroup file", {}, 8, 8},
    {"no cpu max files", {{"proc/self/cgroup", in_a_slice}}, 8, 8},
    {"max",
     {{"proc/self/cgroup", in_a_slice}, {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "max 100000\n"}},
     8,
     8},
    {"one and a half CPUs round up",
     {{"proc/self/cgroup", in_a_slice}, {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "150000 100000\n"}},
     8,
     2},
    {"half a CPU is one",
     {{"proc/self/cgroup", in_a_slice}, {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "50000 100000\n"}},
     8,
     1},
    {"parent quota smaller",
     {{"proc/self/cgroup", in_a_slice},
      {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "600000 100000\n"},
      {"sys/fs/cgroup/machine.slice/cpu.max", "300000 100000\n"}},
     8,
     3},
    {"quota at the hierarchy root of a container",
     {{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/cpu.max", "400000 100000\n"}},
     8,
     4},
    {"affinity fewer than quota",
     {{"proc/self/cgroup", in_a_slice}, {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "600000 100000\n"}},
     3,
     3},
    {"cgroup v1 lines only",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/payroll\n"}, {"sys/fs/cgroup/payroll/cpu.max", "100000 100000\n"}},
     8,
     8},
    {"v2 line among v1 lines",
     {{"proc/self/cgroup", "4:memory:/other\n0::/payroll\n"}, {"sys/fs/cgroup/payroll/cpu.max", "200000 100000\n"}},
     8,
     2},
    {"cgroup outside the hierarchy seen",
     {{"proc/self/cgroup", "0::/../elsewhere\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
     8,
     8},
    {"unreadable quota",
     {{"proc/self/cgroup", in_a_slice}, {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "-1 100000\n"}},
     8,
     8},
    {"period zero",
     {{"proc/self/cgroup", in_a_slice}, {"sys/fs/cgroup/machine.slice/payroll.scope/cpu.max", "100000 0\n"}},
     8,
     8},
};

class UsableCpus : public testing::TestWithParam<CpuTree> {};

TEST_P(UsableCpus, AreTheFewerOfTheAffinityAndTheQuota) {
  const CpuTree& c = GetParam();
  PayrollFolder root;
  for (const auto& [path, text] : c.files) {
    const std::filesystem::path file = std::filesystem::path(root.path()) / path;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before usable_cpus reads it.
    std::ofstream(file) << text;
  }
  EXPECT_EQ(host::usable_cpus(root.path(), c.affinity), c.expected);
}

// These run as the suite UsableCpus/UsableCpus, which keeps them apart from the plain TESTs below
// that use the name UsableCpus without this fixture.
INSTANTIATE_TEST_SUITE_P(UsableCpus, UsableCpus, testing::ValuesIn(cpu_trees), test_support::PrintedName());

// Two CPUs this test may use, as a taskset list ("3,7"); empty when it has
// fewer.
std::string two_of_our_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
  std::string list;
  // With CPUs 3, 7 and 9 allowed, this appends "3", then ",7", and stops before 9.
  for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
    if (CPU_ISSET(cpu, &set)) list += (found++ == 0 ? "" : ",") + std::to_string(cpu);
  // A list without a comma holds at most one CPU.
  return list.find(',') == std::string::npos ? "" : list;
}

// Under taskset, without --threads, a liquidation runs as many threads as
// the CPUs it was given, says so in its summary, and records them.
TEST(UsableCpus, LiquidationUnderTasksetRunsOneThreadPerCpuGiven) {
  const std::string cpus = two_of_our_cpus();
  // The mask alone is not enough: under a cgroup quota of one CPU the run would start a single
  // thread even with two CPUs from taskset, so the real tree is asked too.
  if (cpus.empty() || host::usable_cpus("/", 2) < 2) GTEST_SKIP() << "this test may not use two CPUs";
  PayrollFolder f;
  ASSERT_EQ(f.tarvos({"init", "payroll.db"}).status, 0);
  {
    Payroll p(f.file("payroll.db"));
    fill_small_payroll(p);
  }
  // The cd makes the relative database and trace names land in the test's folder. popen reads only
  // standard output, hence 2>&1 to catch the summary, which goes to standard error.
  const std::string command = "cd '" + f.path() + "' && taskset -c " + cpus + " " + TARVOS_BUILD_DIR +
                              "/tarvos liquidate payroll.db --period 2021-01 --payroll-type M --trace t.txt 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  // Called after reading to the end of the output, so the run is never cut off by a closed pipe.
  // The status is 0 only if both the cd and the liquidation succeeded.
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_THAT(out, HasSubstr("\n  2 threads (the CPUs this process may use)\n"));
  EXPECT_EQ(Payroll(f.file("payroll.db")).rows("SELECT THREADS FROM TARVOS_RUNS"), std::vector<std::string>{"2"});
}

// Given --threads, the summary says the count alone.
TEST(UsableCpus, ThreadsGivenAreSaidWithoutTheReason) {
  PayrollFolder f;
  ASSERT_EQ(f.tarvos({"init", "payroll.db"}).status, 0);
  {
    Payroll p(f.file("payroll.db"));
    fill_small_payroll(p);
  }
  // The newline right after the count is what proves that no reason in parentheses follows it.
  for (const auto& [threads, line] : {std::pair{"1", "\n  1 thread\n"}, std::pair{"3", "\n  3 threads\n"}}) {
    const Outcome run = f.tarvos(liquidate_args("payroll.db", "2021-01", "M", {"--dry-run", "--threads", threads}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(line));
  }
}

}  // namespace
}  // namespace payroll_test
