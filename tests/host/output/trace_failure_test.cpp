// A trace file that cannot be written: the liquidation goes on, says so once
// on standard error (not once per loan), writes TAB_N as usual and exits with
// status 0 — the rows are right without their explanation.  A trace file
// that fills up halfway keeps what it held before the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "fault_fixture.h"
#include "host/output/staged_file.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct DemoWithRows : PayrollFolder {
  DemoWithRows() {
    fill_demo_payroll_copies(*this, 1);
    const Outcome reference = tarvos(liquidate_march({"--trace", "reference.txt"}));
    EXPECT_EQ(reference.status, 0) << reference.err;
    trace_size = file_size(file("reference.txt"));
    Payroll p(file("payroll.db"));
    rows = p.tab_n();
    p.exec("DELETE FROM TAB_N");
  }
  std::vector<std::string> rows;
  std::size_t trace_size = 0;
};

void expect_rows_without_trace(const DemoWithRows& f, const Outcome& run, const std::string& reason) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.err, "warning"), 1u) << run.err;
  EXPECT_THAT(run.err, HasSubstr(reason));
  EXPECT_THAT(run.err, Not(HasSubstr("trace lines appended")));
  Payroll p(f.file("payroll.db"));
  EXPECT_EQ(p.tab_n(), f.rows);
}

TEST(TraceFailure, UnwritableTraceCostsOneWarning) {
  struct Case {
    const char* what;
    std::function<std::string(DemoWithRows&)> trace_path;  // made ready in the folder
    const char* reason;
  };
  const Case cases[] = {
      {"a device that is always full", [](DemoWithRows&) { return std::string("/dev/full"); },
       "cannot write /dev/full: No space left on device"},
      {"a path in a missing folder", [](DemoWithRows&) { return std::string("missing/folder/trace.txt"); },
       "cannot write in the folder missing/folder: No such file or directory"},
      {"a folder",
       [](DemoWithRows& f) {
         std::filesystem::create_directory(f.file("traces"));
         return std::string("traces");
       },
       "cannot open traces: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoWithRows f;
    const std::string path = c.trace_path(f);
    expect_rows_without_trace(f, f.tarvos(liquidate_march({"--trace", path, "--threads", "4"})), c.reason);
  }
}

TEST(TraceFailure, FolderThatCannotBeWrittenCostsOneWarning) {
  DemoWithRows f;
  // Root writes in any folder whatever its mode: a read-only disk instead.
  std::unique_ptr<SmallDisk> read_only;
  if (geteuid() == 0) {
    read_only = std::make_unique<SmallDisk>(f.file("locked"), 1 << 20, true);
    ASSERT_TRUE(read_only->mounted()) << "cannot mount a read-only tmpfs";
  } else {
    std::filesystem::create_directory(f.file("locked"));
    chmod(f.file("locked").c_str(), 0555);
  }
  expect_rows_without_trace(f, f.tarvos(liquidate_march({"--trace", "locked/trace.txt"})),
                            "cannot write in the folder locked: ");
  EXPECT_FALSE(file_exists(f.file("locked/trace.txt")));
}

TEST(TraceFailure, TraceThatFillsTheDiskHalfwayKeepsItsPreviousLines) {
  DemoWithRows f;
  SmallDisk disk(f.file("disk"), 4 << 20);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  const std::string previous = "a line of an earlier run\n";
  {
    std::FILE* out = std::fopen(f.file("disk/trace.txt").c_str(), "w");
    std::fputs(previous.c_str(), out);
    std::fclose(out);
  }
  // Room for the staged lines and half of their copy into the trace file.
  disk.fill_leaving(f.trace_size * 3 / 2);
  expect_rows_without_trace(f, f.tarvos(liquidate_march({"--trace", "disk/trace.txt"})),
                            "cannot write disk/trace.txt: No space left on device");
  EXPECT_EQ(read_file(f.file("disk/trace.txt")), previous);
}

// The disk fills while the run stages its trace lines, long before they are
// copied into the trace file: the failure gives the failed write's reason,
// not that of whatever the run did after it (the look at the missing trace
// file left "No such file or directory", a path's resolution "Invalid
// argument").
TEST(TraceFailure, StagingOnAFullDiskSaysTheDiskIsFull) {
  PayrollFolder f;
  SmallDisk disk(f.file("disk"), 64 << 10);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  disk.fill_leaving(0);
  host::StagedFile staged(f.file("disk"));
  const std::string lines(256 << 10, 'x');
  for (int loan = 0; loan < 4; ++loan) staged.write(lines);
  try {
    staged.append_to(f.file("disk/trace.txt"));
    ADD_FAILURE() << "the staged lines were appended to a full disk";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("trace.txt: No space left on device"));
  }
}

}  // namespace
}  // namespace payroll_test
