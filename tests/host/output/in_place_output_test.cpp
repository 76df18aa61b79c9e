// The files written in place, on a disk that fills and as a user other than
// root, for every command that writes a file the officer names (liquidate
// --csv and --trace, diff --csv, report -o) on both engines.  A regular file
// with several hard links keeps its old content byte for byte when the new
// one does not fit, and the command says so with its usual status; a device
// is written as far as it goes and the failure named.  A device or a pipe
// needs no writable folder, and a pipe that root made is written by another
// user through the command's own standard output (/dev/stdout).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "fault_fixture.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

const std::string tarvos_binary = std::string(TARVOS_BUILD_DIR) + "/tarvos";

constexpr std::size_t page = 4096;
// The size of the small disk the full-disk cases mount.
constexpr std::size_t small_disk_bytes = 64 << 10;

// What the file on the small disk holds before the run: less than a page,
// so that the new content needs more pages than the file has.
const std::string old_content = "EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR\r\nE0001,OLD-0001,1,KOLD,1\r\n";

// A user other than root, by number.
struct User {
  uid_t uid;
  gid_t gid;
};

// The user the test server runs as: the one besides root who may reach its
// socket (its folder is theirs, of mode 0700).
std::optional<User> postgres_server_user() {
  const char* uri = std::getenv("TARVOS_TEST_PG_URI");
  if (uri == nullptr) return std::nullopt;
  const std::string text = uri;
  const auto host = text.find("host=");
  if (host == std::string::npos) return std::nullopt;
  const std::string folder = text.substr(host + 5, text.find('&', host) - host - 5);
  struct stat socket_folder {};
  if (stat(folder.c_str(), &socket_folder) != 0 || socket_folder.st_uid == 0) return std::nullopt;
  return User{socket_folder.st_uid, socket_folder.st_gid};
}

std::optional<User> nobody() {
  const passwd* user = getpwnam("nobody");
  if (user == nullptr || user->pw_uid == 0) return std::nullopt;
  return User{user->pw_uid, user->pw_gid};
}

// The demo payroll with February and March liquidated, in a SQLite file or
// in a PostgreSQL schema.
struct DemoPayroll {
  explicit DemoPayroll(Engine engine) : engine(engine) {
    const Outcome init = folder.tarvos({"init", "--demo", "demo.db"});
    EXPECT_EQ(init.status, 0) << init.err;
    if (engine == Engine::postgres) {
      pg = std::make_unique<PostgresPayroll>();
      const Outcome tables = folder.tarvos({"init", pg->uri()});
      EXPECT_EQ(tables.status, 0) << tables.err;
      pg->copy_from(folder.file("demo.db"));
    }
    for (const char* period : {"2023-02", "2023-03"}) {
      const Outcome run = folder.tarvos(liquidate_args(database(), period, "M", {"--trace", "first.trace"}));
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }

  std::string database() const { return engine == Engine::sqlite ? folder.file("demo.db") : pg->uri(); }
  std::optional<User> other_user() const { return engine == Engine::sqlite ? nobody() : postgres_server_user(); }

  // Lets the other user into the folder and its files, the database among
  // them (SQLite writes it and the files beside it).
  void open_folder_to_all() const {
    chmod(folder.path().c_str(), 0777);
    for (const auto& entry : fs::directory_iterator(folder.path()))
      if (entry.is_regular_file()) chmod(entry.path().c_str(), 0666);
  }

  Engine engine;
  PayrollFolder folder;
  std::unique_ptr<PostgresPayroll> pg;
};

// A run of the command whose standard output is a pipe that the test (root)
// made and reads: `piped` is what came through it.
struct PipedRun {
  int status = -1;
  std::string err;
  std::string piped;
};

// Runs `tarvos ARGS` in the folder, as `user` (through setpriv) when given,
// standard error in the folder's .err.  Ends it when it has not finished
// within a minute.
PipedRun run_tarvos(const DemoPayroll& payroll, const Args& args, const std::optional<User>& user) {
  PipedRun run;
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return run;
  }
  const std::string err_path = payroll.folder.file(".err");
  std::vector<std::string> command;
  if (user)
    command = {"setpriv", "--reuid=" + std::to_string(user->uid), "--regid=" + std::to_string(user->gid),
               "--clear-groups", "--"};
  command.push_back(tarvos_binary);
  command.insert(command.end(), args.begin(), args.end());
  const std::string temporary_folder = user ? payroll.folder.temporary_folder_for_any_user() : "";
  const pid_t pid = fork();
  if (pid == 0) {
    if (user) setenv("TMPDIR", temporary_folder.c_str(), 1);
    setenv("SOURCE_DATE_EPOCH", page_moment, 0);  // the page made as the reference was
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(payroll.folder.path().c_str()) != 0 || in < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(pipe_ends[1], 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  char buffer[1 << 16];
  for (;;) {
    pollfd readable{pipe_ends[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the run did not end";
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&readable, 1, 100) <= 0) continue;
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.piped.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run " << tarvos_binary;
    return run;
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = read_file(err_path);
  return run;
}

// A command that writes the file the officer names with `path`, and the
// status it ends with when that file cannot be written.
struct Command {
  const char* name;
  bool trace;  // the file is liquidate's trace, not the command's CSV or page
  std::function<Args(const std::string& database, const std::string& path)> args;
  int failure_status;
};

const Command commands[] = {
    {"liquidate --csv", false,
     [](const std::string& database, const std::string& path) {
       return liquidate_args(database, "2023-03", "M", {"--csv", path, "--trace", "run.trace"});
     },
     3},
    {"diff --csv", false,
     [](const std::string& database, const std::string& path) {
       return Args{"diff", database, "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M", "--csv", path};
     },
     1},
    {"report -o", false,
     [](const std::string& database, const std::string& path) {
       return Args{"report", database, "--period", "2023-03", "--payroll-type", "M", "-o", path};
     },
     1},
    {"liquidate --trace", true,
     [](const std::string& database, const std::string& path) {
       return liquidate_args(database, "2023-03", "M", {"--trace", path});
     },
     0},
};

// A ramfs mounted on a folder while the object lives: a file system that
// cannot allocate a file's blocks without writing them (no fallocate).
struct RamDisk {
  explicit RamDisk(const std::string& folder) : folder(folder) {
    fs::create_directories(folder);
    mounted = own_mount_namespace() && mount("tarvos-test", folder.c_str(), "ramfs", 0, nullptr) == 0;
  }
  ~RamDisk() {
    if (mounted) umount2(folder.c_str(), MNT_DETACH);
  }
  RamDisk(const RamDisk&) = delete;
  RamDisk& operator=(const RamDisk&) = delete;
  std::string folder;
  bool mounted = false;
};

// What one case works with: the payroll, the command's new content (what
// it writes to a regular file just before) and the disk the case mounts.
struct Setting {
  DemoPayroll& payroll;
  const std::string& new_content;
  std::unique_ptr<SmallDisk> disk;
  std::unique_ptr<RamDisk> ram;

  std::string file(const std::string& name) const { return payroll.folder.file(name); }
  // Mounts a small disk on disk/, puts the old content in disk/out (and
  // more links to it, `links` in all) and fills the disk until `left` bytes
  // are free.  The case FAILS when it cannot mount the disk.
  void full_disk(std::size_t left, int links) {
    disk = std::make_unique<SmallDisk>(file("disk"), small_disk_bytes);
    ASSERT_TRUE(disk->mounted()) << "cannot mount a tmpfs on " << file("disk") << " (it needs root)";
    put_old_content(links);
    disk->fill_leaving(left);
  }
  // The same on a ramfs, which has room for anything, with an old content
  // of several blocks.
  void ram_disk(int links) {
    ram = std::make_unique<RamDisk>(file("disk"));
    ASSERT_TRUE(ram->mounted) << "cannot mount a ramfs on " << file("disk") << " (it needs root)";
    std::string blocks;
    while (blocks.size() < 3 * page) blocks += old_content;
    put_old_content(links, blocks);
  }
  void put_old_content(int links, const std::string& text = old_content) const {
    std::ofstream(file("disk/out"), std::ios::binary) << text;
    for (int link = 2; link <= links; ++link)
      fs::create_hard_link(file("disk/out"), file("disk/link" + std::to_string(link)));
  }
  // Room for about half the new content, in whole pages: less than it
  // needs beyond the page the old content has.
  std::size_t half_the_room() const {
    const std::size_t left = new_content.size() / 2 / page * page;
    EXPECT_GT(new_content.size(), left + page) << "the new content fits on the disk: the case shows nothing";
    return left;
  }
};

// Whole contents compared without printing them: their sizes and where
// they part.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected, different from byte " << at;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

void expect_old_content_whole(const Setting& s, const std::set<std::string>& names) {
  EXPECT_EQ(names_in(s.file("disk")), names);
  struct stat out {};
  ASSERT_EQ(stat(s.file("disk/out").c_str(), &out), 0);
  for (const std::string& name : names) {
    if (name == "filler") continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(same_bytes(read_file(s.file("disk/" + name)), old_content));
    struct stat link {};
    ASSERT_EQ(stat(s.file("disk/" + name).c_str(), &link), 0);
    EXPECT_EQ(link.st_ino, out.st_ino);
    EXPECT_EQ(link.st_nlink, names.size() - 1);
  }
}

enum class As { root, other_user };

struct Case {
  const char* what;
  bool trace;  // a case of liquidate's trace; otherwise of the three commands' file
  As user;
  // Sets the case up; the path the command is given.
  std::function<std::string(Setting&)> arrange;
  bool written;         // the command writes the file: status 0; else its failure status
  const char* message;  // a part of standard error
  // What the file and the files around it hold afterwards.
  std::function<void(const Setting&, const PipedRun&)> check;
};

const Case cases[] = {
    // A full disk.
    {"a file with a second hard link, on a disk with room for half the new content", false, As::root,
     [](Setting& s) {
       s.full_disk(s.half_the_room(), 2);
       return "disk/out";
     },
     false, "cannot write disk/out: No space left on device; it keeps what it held",
     [](const Setting& s, const PipedRun&) {
       expect_old_content_whole(s, {"out", "link2", "filler"});
     }},
    {"a file with three hard links, on a full disk", false, As::root,
     [](Setting& s) {
       s.full_disk(0, 3);
       return "disk/out";
     },
     false, "cannot write disk/out: No space left on device; it keeps what it held",
     [](const Setting& s, const PipedRun&) {
       expect_old_content_whole(s, {"out", "link2", "link3", "filler"});
     }},
    {"a file with a second hard link, on a disk with room for all of the new content", false, As::root,
     [](Setting& s) {
       s.full_disk((s.new_content.size() + page - 1) / page * page, 2);
       return "disk/out";
     },
     true, "",
     [](const Setting& s, const PipedRun&) {
       EXPECT_TRUE(same_bytes(read_file(s.file("disk/out")), s.new_content));
       EXPECT_TRUE(same_bytes(read_file(s.file("disk/link2")), s.new_content));
       EXPECT_EQ(names_in(s.file("disk")), (std::set<std::string>{"out", "link2", "filler"}));
     }},
    {"a file with a second hard link, on a file system that cannot reserve room", false, As::root,
     [](Setting& s) {
       s.ram_disk(2);
       return "disk/out";
     },
     true, "",
     [](const Setting& s, const PipedRun&) {
       EXPECT_TRUE(same_bytes(read_file(s.file("disk/out")), s.new_content));
       EXPECT_TRUE(same_bytes(read_file(s.file("disk/link2")), s.new_content));
       EXPECT_EQ(names_in(s.file("disk")), (std::set<std::string>{"out", "link2"}));
     }},
    {"a file with one link, on a disk with room for half the new content", false, As::root,
     [](Setting& s) {
       s.full_disk(s.half_the_room(), 1);
       return "disk/out";
     },
     false, "cannot write disk/out: No space left on device",
     [](const Setting& s, const PipedRun&) {
       expect_old_content_whole(s, {"out", "filler"});
     }},
    {"a device that is always full", false, As::root, [](Setting&) { return "/dev/full"; }, false,
     "cannot write /dev/full: No space left on device",
     [](const Setting&, const PipedRun&) {
       struct stat device {};
       ASSERT_EQ(stat("/dev/full", &device), 0);
       EXPECT_TRUE(S_ISCHR(device.st_mode));
     }},

    // Devices and pipes, as a user who may not write in their folders.
    {"/dev/stdout, a pipe that root made", false, As::other_user, [](Setting&) { return "/dev/stdout"; }, true, "",
     [](const Setting& s, const PipedRun& run) { EXPECT_TRUE(same_bytes(run.piped, s.new_content)); }},
    {"/dev/null", false, As::other_user, [](Setting&) { return "/dev/null"; }, true, "",
     [](const Setting&, const PipedRun& run) {
       EXPECT_THAT(run.err, Not(HasSubstr("warning")));
       EXPECT_EQ(run.piped, "");
     }},
    {"the trace on /dev/null", true, As::other_user, [](Setting&) { return "/dev/null"; }, true,
     "trace lines appended to /dev/null",
     [](const Setting&, const PipedRun& run) { EXPECT_THAT(run.err, Not(HasSubstr("warning"))); }},
    {"the trace on /dev/stdout, a pipe that root made", true, As::other_user, [](Setting&) { return "/dev/stdout"; },
     true, "trace lines appended to /dev/stdout",
     [](const Setting& s, const PipedRun& run) {
       EXPECT_THAT(run.err, Not(HasSubstr("warning")));
       EXPECT_TRUE(same_bytes(run.piped, s.new_content));
     }},
};

class InPlaceOutput : public testing::TestWithParam<Engine> {};

TEST_P(InPlaceOutput, EachFileIsWrittenWholeOrKeepsWhatItHeld) {
  DemoPayroll payroll(GetParam());
  ASSERT_FALSE(HasFailure());
  const std::optional<User> other_user = payroll.other_user();
  for (const Case& c : cases) {
    for (const Command& command : commands) {
      if (command.trace != c.trace) continue;
      SCOPED_TRACE(std::string(c.what) + ", " + command.name);
      // The new content, as the command writes it to a new regular file
      // just before (a report shows the runs so far).
      const Outcome reference = payroll.folder.tarvos(command.args(payroll.database(), "reference.out"));
      ASSERT_EQ(reference.status, 0) << reference.err;
      const std::string new_content = read_file(payroll.folder.file("reference.out"));
      fs::remove(payroll.folder.file("reference.out"));
      ASSERT_FALSE(new_content.empty());

      Setting setting{payroll, new_content, nullptr, nullptr};
      const std::string path = c.arrange(setting);
      if (HasFatalFailure()) return;
      std::optional<User> user;
      if (c.user == As::other_user) {
        ASSERT_TRUE(other_user) << "no user other than root to run as";
        user = other_user;
        payroll.open_folder_to_all();
      }
      const PipedRun run = run_tarvos(payroll, command.args(payroll.database(), path), user);
      EXPECT_EQ(run.status, c.written ? 0 : command.failure_status) << run.err;
      EXPECT_THAT(run.err, HasSubstr(c.message));
      c.check(setting, run);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, InPlaceOutput, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const testing::TestParamInfo<Engine>& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
