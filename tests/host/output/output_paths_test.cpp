// Where the CSV and the trace of a liquidation may go.  A path that would
// overwrite the payroll (the database or a file SQLite keeps beside it), two
// outputs on one file, or a CSV that cannot be made is refused before the
// run, and TAB_N keeps its previous rows.  Otherwise the CSV lands where it
// was asked for without harming what the path points at: a link is
// followed, a hard link and a device are written in place, a file keeps its
// mode.  A CSV that cannot be written after the commit is said so, the
// trace is still appended and the exit status (3) tells that TAB_N changed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

// The demo payroll with TAB_N rows that the next run replaces: `new_rows`,
// `new_csv` and `new_trace` are what a run writes, `rows_before` what TAB_N
// holds until then.
struct OutputsPayroll : PayrollFolder {
  OutputsPayroll() {
    fill_demo_payroll_copies(*this, 1);
    const Outcome reference = tarvos(liquidate_march({"--csv", "reference.csv", "--trace", "reference.txt"}));
    EXPECT_EQ(reference.status, 0) << reference.err;
    new_csv = read_file(file("reference.csv"));
    new_trace = read_file(file("reference.txt"));
    fs::remove(file("reference.csv"));
    fs::remove(file("reference.txt"));
    Payroll p(file("payroll.db"));
    new_rows = p.tab_n();
    p.exec("UPDATE TAB_N SET VALOR = VALOR + 1");
    rows_before = p.tab_n();
  }
  ~OutputsPayroll() { join_reader(); }

  std::vector<std::string> tab_n() const { return Payroll(file("payroll.db")).tab_n(); }
  void make_file(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    std::ofstream(file(name), std::ios::binary) << text;
    chmod(file(name).c_str(), mode);
  }
  // A FIFO with a thread reading it to its end into `read_back`.  The test
  // holds it open for writing too, so that the reader ends however the run
  // went: when the test lets go and the run has closed it (or never opened
  // it, or put another file in its place).
  void make_read_fifo(const std::string& name) {
    fifo = file(name);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fifo_held = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fifo_held, 0);
    reader = std::thread([this] { read_back = read_file(fifo); });
  }
  // What the FIFO's reader read, once it has ended.
  std::string read_fifo() {
    join_reader();
    return read_back;
  }
  void join_reader() {
    if (!reader.joinable()) return;
    close(fifo_held);
    reader.join();
  }

  std::vector<std::string> new_rows;
  std::vector<std::string> rows_before;
  std::string new_csv;
  std::string new_trace;
  std::string fifo;
  int fifo_held = -1;
  std::thread reader;
  std::string read_back;
};

struct FileFacts {
  mode_t mode;
  uid_t owner;
  ino_t inode;
  nlink_t links;
  dev_t device_numbers;
};

FileFacts facts_of(const std::string& path, bool follow = true) {
  struct stat file {};
  EXPECT_EQ(follow ? stat(path.c_str(), &file) : lstat(path.c_str(), &file), 0) << path;
  return {file.st_mode, file.st_uid, file.st_ino, file.st_nlink, file.st_rdev};
}

// The umask of the table's runs: not the usual 022, so that a new file's
// mode shows whether it was made like any file the user makes.
constexpr mode_t test_umask = 007;

struct UmaskForTest {
  UmaskForTest() : previous(umask(test_umask)) {}
  ~UmaskForTest() { umask(previous); }
  mode_t previous;
};

// The FIFO wait of the runs in the table.
const std::map<std::string, std::string> short_fifo_wait = {{"TARVOS_FIFO_WAIT_SECONDS", "1"}};

struct Case {
  const char* what;
  // Makes the files in the folder; the output options (--trace trace.txt
  // is added when they name no trace).
  std::function<Args(OutputsPayroll&)> arrange;
  int status;
  const char* message;  // a part of standard error
  // Where the CSV landed and what became of the files around it.
  std::function<void(OutputsPayroll&)> check;
};

void nothing_more(OutputsPayroll&) {}
void nothing_on_standard_output(OutputsPayroll& f) { EXPECT_EQ(read_file(f.file(".out")), ""); }

const Case cases[] = {
    // Paths that are the payroll.
    {"the CSV is the database",
     [](OutputsPayroll&) {
       return Args{"--csv", "payroll.db"};
     },
     2, "--csv payroll.db is the database payroll.db; give the output a file of its own", nothing_more},
    {"the CSV is the write-ahead log, not there yet",
     [](OutputsPayroll&) {
       return Args{"--csv", "./payroll.db-wal"};
     },
     2, "is the write-ahead log of the database payroll.db", nothing_more},
    {"the CSV is the shared-memory index, through a link",
     [](OutputsPayroll& f) {
       fs::create_symlink("payroll.db-shm", f.file("index.csv"));
       return Args{"--csv", "index.csv"};
     },
     2, "--csv index.csv is the shared-memory index of the database payroll.db", nothing_more},
    {"the CSV is the rollback journal",
     [](OutputsPayroll&) {
       return Args{"--csv", "payroll.db-journal"};
     },
     2, "is the rollback journal of the database payroll.db", nothing_more},
    {"the trace is the database, through a link",
     [](OutputsPayroll& f) {
       fs::create_symlink(f.file("payroll.db"), f.file("trace.lnk"));
       return Args{"--trace", "trace.lnk"};
     },
     2, "--trace trace.lnk is the database payroll.db", nothing_more},
    {"the trace is a hard link of the database",
     [](OutputsPayroll& f) {
       fs::create_hard_link(f.file("payroll.db"), f.file("trace.txt"));
       return Args{"--trace", "trace.txt"};
     },
     2, "--trace trace.txt is the database payroll.db", nothing_more},

    // The CSV and the trace on one file.
    {"the CSV and the trace spelled differently",
     [](OutputsPayroll&) {
       return Args{"--csv", "out.txt", "--trace", "./out.txt"};
     },
     2, "--csv out.txt and --trace ./out.txt are the same file", nothing_more},
    {"the CSV a link to the trace",
     [](OutputsPayroll& f) {
       fs::create_symlink("trace.txt", f.file("rows.csv"));
       return Args{"--csv", "rows.csv"};
     },
     2, "are the same file", nothing_more},
    {"the CSV a hard link of the trace",
     [](OutputsPayroll& f) {
       f.make_file("trace.txt", "an earlier trace\n");
       fs::create_hard_link(f.file("trace.txt"), f.file("rows.csv"));
       return Args{"--csv", "rows.csv", "--trace", "trace.txt"};
     },
     2, "are the same file", [](OutputsPayroll& f) { EXPECT_EQ(read_file(f.file("rows.csv")), "an earlier trace\n"); }},
    // Standard output (the folder's .out here) under each of its names.
    {"the CSV on standard output, the trace to /dev/stdout",
     [](OutputsPayroll&) {
       return Args{"--csv", "-", "--trace", "/dev/stdout"};
     },
     2, "--csv - (standard output) and --trace /dev/stdout are the same file", nothing_on_standard_output},
    {"the CSV on standard output, the trace to /proc/self/fd/1",
     [](OutputsPayroll&) {
       return Args{"--csv", "-", "--trace", "/proc/self/fd/1"};
     },
     2, "--csv - (standard output) and --trace /proc/self/fd/1 are the same file", nothing_on_standard_output},
    {"the CSV on standard output, the trace to the file standard output is redirected to",
     [](OutputsPayroll&) {
       return Args{"--csv", "-", "--trace", ".out"};
     },
     2, "--csv - (standard output) and --trace .out are the same file", nothing_on_standard_output},

    // A CSV that cannot be made.
    {"an empty CSV name",
     [](OutputsPayroll&) {
       return Args{"--csv", ""};
     },
     2, "--csv: the file name is empty", nothing_more},
    {"a folder as the CSV",
     [](OutputsPayroll& f) {
       fs::create_directory(f.file("rows"));
       return Args{"--csv", "rows"};
     },
     2, "--csv rows is a folder", [](OutputsPayroll& f) { EXPECT_TRUE(fs::is_empty(f.file("rows"))); }},
    {"a CSV in a missing folder",
     [](OutputsPayroll&) {
       return Args{"--csv", "missing/rows.csv"};
     },
     1, "cannot write the CSV file missing/rows.csv: the folder missing does not exist", nothing_more},

    // Where the CSV lands.
    {"a new CSV",
     [](OutputsPayroll&) {
       return Args{"--csv", "rows.csv"};
     },
     0, "",
     [](OutputsPayroll& f) {
       EXPECT_EQ(read_file(f.file("rows.csv")), f.new_csv);
       EXPECT_EQ(facts_of(f.file("rows.csv")).mode & 07777, 0666 & ~test_umask);
     }},
    {"a CSV of mode 0600 and another owner",
     [](OutputsPayroll& f) {
       f.make_file("rows.csv", "old rows\n", 0600);
       // Only root may give the file away; the mode is kept either way.
       if (geteuid() == 0) {
         EXPECT_EQ(chown(f.file("rows.csv").c_str(), 4321, 4321), 0);
       }
       return Args{"--csv", "rows.csv"};
     },
     0, "",
     [](OutputsPayroll& f) {
       EXPECT_EQ(read_file(f.file("rows.csv")), f.new_csv);
       const FileFacts csv = facts_of(f.file("rows.csv"));
       EXPECT_EQ(csv.mode & 07777, 0600u);
       if (geteuid() == 0) {
         EXPECT_EQ(csv.owner, 4321u);
       }
     }},
    {"a link to the CSV",
     [](OutputsPayroll& f) {
       fs::create_directory(f.file("kept"));
       f.make_file("kept/rows.csv", "old rows\n", 0640);
       fs::create_symlink("kept/rows.csv", f.file("rows.csv"));
       return Args{"--csv", "rows.csv"};
     },
     0, "",
     [](OutputsPayroll& f) {
       std::error_code not_a_link;
       EXPECT_EQ(fs::read_symlink(f.file("rows.csv"), not_a_link), "kept/rows.csv");
       EXPECT_EQ(read_file(f.file("kept/rows.csv")), f.new_csv);
       EXPECT_EQ(facts_of(f.file("kept/rows.csv")).mode & 07777, 0640u);
     }},
    {"a link to a CSV not there yet",
     [](OutputsPayroll& f) {
       fs::create_symlink("made.csv", f.file("rows.csv"));
       return Args{"--csv", "rows.csv"};
     },
     0, "",
     [](OutputsPayroll& f) {
       EXPECT_TRUE(fs::is_symlink(f.file("rows.csv")));
       EXPECT_EQ(read_file(f.file("made.csv")), f.new_csv);
     }},
    {"a CSV with a second hard link",
     [](OutputsPayroll& f) {
       f.make_file("rows.csv", "old rows, longer than nothing at all\n");
       fs::create_hard_link(f.file("rows.csv"), f.file("other.csv"));
       return Args{"--csv", "rows.csv"};
     },
     0, "",
     [](OutputsPayroll& f) {
       EXPECT_EQ(read_file(f.file("other.csv")), f.new_csv);
       EXPECT_EQ(facts_of(f.file("rows.csv")).inode, facts_of(f.file("other.csv")).inode);
       EXPECT_EQ(facts_of(f.file("rows.csv")).links, 2u);
     }},
    {"a character device",
     [](OutputsPayroll& f) {
       // The numbers of /dev/null, on a node of the test's own (without
       // root, mknod fails and the CSV is a new file).
       static_cast<void>(mknod(f.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)));
       return Args{"--csv", "null"};
     },
     0, "",
     [](OutputsPayroll& f) {
       if (geteuid() != 0) return;
       const FileFacts node = facts_of(f.file("null"), false);
       EXPECT_TRUE(S_ISCHR(node.mode));
       EXPECT_EQ(node.device_numbers, makedev(1, 3));
     }},
    {"a FIFO that a program reads",
     [](OutputsPayroll& f) {
       f.make_read_fifo("rows.fifo");
       return Args{"--csv", "rows.fifo"};
     },
     0, "",
     [](OutputsPayroll& f) {
       EXPECT_EQ(f.read_fifo(), f.new_csv);
       EXPECT_TRUE(S_ISFIFO(facts_of(f.file("rows.fifo"), false).mode));
     }},
    {"a FIFO that no program reads",
     [](OutputsPayroll& f) {
       EXPECT_EQ(mkfifo(f.file("rows.fifo").c_str(), 0644), 0);
       return Args{"--csv", "rows.fifo"};
     },
     3, "the CSV was not written: no program opened the FIFO rows.fifo for reading within 1 s",
     [](OutputsPayroll& f) { EXPECT_TRUE(S_ISFIFO(facts_of(f.file("rows.fifo"), false).mode)); }},

    // A trace that is a FIFO: a warning, not the liquidation.
    {"a trace FIFO that a program reads",
     [](OutputsPayroll& f) {
       f.make_read_fifo("trace.fifo");
       return Args{"--trace", "trace.fifo"};
     },
     0, "trace lines appended to trace.fifo", [](OutputsPayroll& f) { EXPECT_EQ(f.read_fifo(), f.new_trace); }},
    {"a trace FIFO that no program reads",
     [](OutputsPayroll& f) {
       EXPECT_EQ(mkfifo(f.file("trace.fifo").c_str(), 0644), 0);
       return Args{"--trace", "trace.fifo", "--csv", "rows.csv"};
     },
     0, "warning: the trace was not written: no program opened the FIFO trace.fifo for reading within 1 s",
     [](OutputsPayroll& f) { EXPECT_EQ(read_file(f.file("rows.csv")), f.new_csv); }},
};

bool names_trace(const Args& args) { return std::find(args.begin(), args.end(), "--trace") != args.end(); }

TEST(OutputPaths, EachPathIsRefusedBeforeTheRunOrWrittenWithoutHarm) {
  const UmaskForTest umask_for_test;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputsPayroll f;
    Args options = c.arrange(f);
    const bool default_trace = !names_trace(options);
    if (default_trace) options.insert(options.end(), {"--trace", "trace.txt"});
    const Outcome run = f.tarvos(liquidate_march(options), short_fifo_wait);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    const bool committed = c.status == 0 || c.status == 3;
    if (committed) {
      EXPECT_EQ(f.tab_n(), f.new_rows);
      EXPECT_THAT(run.err, HasSubstr("538 rows written"));
      if (default_trace) {
        EXPECT_EQ(read_file(f.file("trace.txt")), f.new_trace);
      }
    } else {
      // One line, and nothing read or written.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(f.tab_n(), f.rows_before);
      if (default_trace) {
        EXPECT_FALSE(file_exists(f.file("trace.txt")));
      }
    }
    c.check(f);
  }
}
// After the commit, the first SIGTERM ends the wait for a FIFO's reader; the
// rows stay committed and the trace is appended.
TEST(OutputPaths, StopSignalEndsTheWaitForAFifoReader) {
  OutputsPayroll f;
  ASSERT_EQ(mkfifo(f.file("rows.fifo").c_str(), 0644), 0);
  const int pid = f.start_tarvos(liquidate_march({"--csv", "rows.fifo", "--trace", "trace.txt"}),
                                 {{"TARVOS_FIFO_WAIT_SECONDS", "600"}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (f.tab_n() != f.new_rows && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(f.tab_n(), f.new_rows) << read_file(f.file(".err"));
  kill(pid, SIGTERM);
  EXPECT_EQ(exit_status_of(pid), 3);
  const std::string err = read_file(f.file(".err"));
  EXPECT_THAT(err, HasSubstr("the CSV was not written: interrupted by SIGTERM while waiting for a program to read the "
                             "FIFO rows.fifo"));
  EXPECT_EQ(read_file(f.file("trace.txt")), f.new_trace);
}

// `--csv -` into a pipe whose reader has gone: one line says so, the summary
// and the trace follow, and the status tells that TAB_N changed.
TEST(OutputPaths, ClosedStandardOutputIsReportedAfterTheCommit) {
  OutputsPayroll f;
  const int status = run_tarvos_raw(f, liquidate_march({"--csv", "-", "--trace", "trace.txt"}), [] {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) _exit(126);
    close(pipe_ends[0]);
    dup2(pipe_ends[1], 1);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  const std::string err = read_file(f.file(".err"));
  EXPECT_THAT(err,
              HasSubstr("tarvos: the rows are in TAB_N, but the CSV was not written: cannot write standard output: "
                        "Broken pipe\n"));
  EXPECT_THAT(err, HasSubstr("538 rows written"));
  EXPECT_THAT(err, HasSubstr("trace lines appended to trace.txt"));
  EXPECT_EQ(read_file(f.file("trace.txt")), f.new_trace);
  EXPECT_EQ(f.tab_n(), f.new_rows);
}

// Standard output as a pipe: the trace given /dev/fd/1 would reach the same
// reader as the CSV, and is refused before the run.
TEST(OutputPaths, TraceIntoThePipeOfTheCsvIsRefused) {
  OutputsPayroll f;
  const int status = run_tarvos_raw(f, liquidate_march({"--csv", "-", "--trace", "/dev/fd/1"}), [] {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) _exit(126);
    dup2(pipe_ends[1], 1);  // the read end stays open in the child: the pipe has a reader
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(read_file(f.file(".err")),
            "tarvos: --csv - (standard output) and --trace /dev/fd/1 are the same file; the CSV and the trace each "
            "need a file of their own\n");
  EXPECT_EQ(f.tab_n(), f.rows_before);
}

// "-" with standard output appended to the database: the CSV, the page or
// the listing would be written into the payroll, and is refused untouched.
TEST(OutputPaths, StandardOutputOntoTheDatabaseIsRefused) {
  OutputsPayroll f;
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {liquidate_march({"--csv", "-", "--trace", "trace.txt"}), "tarvos: --csv - (standard output) is the database"},
      {{"report", "payroll.db", "--period", "2023-03", "--payroll-type", "M", "-o", "-"},
       "tarvos: -o - (standard output) is the database"},
      {{"diff", "payroll.db", "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M", "--csv", "-"},
       "tarvos: --csv - (standard output) is the database"},
  };
  const std::string bytes = read_file(f.file("payroll.db"));
  const std::string database = f.file("payroll.db");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const int status = run_tarvos_raw(f, c.args, [&] {
      const int fd = open(database.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_file(f.file(".err")).rfind(c.message, 0), 0u) << read_file(f.file(".err"));
    EXPECT_EQ(read_file(database), bytes);
  }
}

// A database path that is not a regular file is refused before SQLite opens
// it, so that nothing (a -journal file) appears beside it.
TEST(OutputPaths, DatabaseThatIsNoRegularFileIsRefusedUntouched) {
  PayrollFolder f;
  ASSERT_EQ(mkfifo(f.file("payroll.fifo").c_str(), 0644), 0);
  for (const Args& command : {Args{"init", "payroll.fifo"}, liquidate_args("payroll.fifo", "2023-03", "M")}) {
    SCOPED_TRACE(command.front());
    const Outcome run = f.tarvos(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarvos: payroll.fifo is a FIFO, not a database file\n");
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(f.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".err", ".out", "payroll.fifo"}));
}

// A folder that cannot be written.  Root writes in any folder whatever its
// mode: a read-only disk instead.
struct ReadOnlyFolder {
  ReadOnlyFolder(const std::string& folder, const std::function<void()>& fill) {
    if (geteuid() != 0) {
      fs::create_directory(folder);
      fill();
      chmod(folder.c_str(), 0555);
      usable = true;
      return;
    }
    // Filled while writable, then remounted read-only.
    disk = std::make_unique<SmallDisk>(folder, 8 << 20);
    if (!disk->mounted()) return;
    fill();
    usable = mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  std::unique_ptr<SmallDisk> disk;
  bool usable = false;
};

TEST(OutputPaths, CsvInAFolderThatCannotBeWrittenIsRefusedBeforeTheRun) {
  OutputsPayroll f;
  const ReadOnlyFolder locked(f.file("locked"), [] {});
  ASSERT_TRUE(locked.usable) << "cannot make a read-only folder (mounting a tmpfs needs root)";
  const Outcome run = f.tarvos(liquidate_march({"--csv", "locked/rows.csv", "--trace", "trace.txt"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find(" (")),
            "tarvos: cannot write the CSV file locked/rows.csv: the folder locked cannot be written");
  EXPECT_EQ(f.tab_n(), f.rows_before);
  EXPECT_FALSE(file_exists(f.file("trace.txt")));
}

TEST(OutputPaths, DatabaseInAFolderThatCannotBeWrittenNamesTheFolder) {
  OutputsPayroll f;
  const ReadOnlyFolder locked(f.file("locked"),
                              [&] { fs::copy_file(f.file("payroll.db"), f.file("locked/payroll.db")); });
  ASSERT_TRUE(locked.usable) << "cannot make a read-only folder (mounting a tmpfs needs root)";
  Args args = liquidate_march({"--trace", "trace.txt"});
  args[1] = "locked/payroll.db";
  const Outcome run = f.tarvos(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err,
              HasSubstr("tarvos: cannot read the database locked/payroll.db: the folder locked cannot be written ("));
  EXPECT_THAT(run.err, HasSubstr("), and SQLite keeps the database's -wal and -shm files there\n"));
}

}  // namespace
}  // namespace payroll_test
