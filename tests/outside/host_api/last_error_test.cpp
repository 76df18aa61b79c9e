// What tarvos_last_error() tells a host: "" after every call that succeeds,
// so that an earlier failure is never read as this call's; one line whatever
// the path it names holds; and the file the host named, even when the
// process is at its descriptor limit.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tarvos/tarvos.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_session.h"

namespace {

namespace fs = std::filesystem;
using host_session::fill_loan;
using host_session::module_procedure;
using ::testing::HasSubstr;
using ::testing::Not;

// A folder of the test's own under TMPDIR, removed when the test passes.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarvos-last-error-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a folder under TMPDIR";
    path_ = pattern;
  }
  ~ScratchFolder() {
    if (testing::Test::HasFailure()) {
      std::fprintf(stderr, "the test's files are in %s\n", path_.c_str());
      return;
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// An empty SQLite database file at `path`.
void make_database(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (X)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void no_line(void*, const char*, size_t) {}
void no_row(void*, const char*, double, int64_t) {}

struct Success {
  const char* what;
  std::function<void()> before;  // what the call needs, made before the failure
  std::function<tarvos_status()> call;
};

TEST(LastError, EveryCallThatSucceedsLeavesItEmpty) {
  ASSERT_NE(module_procedure(), nullptr);
  const ScratchFolder scratch;
  const std::string database = scratch.file("payroll.db");
  make_database(database);
  tarvos_world* world = nullptr;
  ASSERT_EQ(tarvos_world_new(1, &world), TARVOS_OK);
  tarvos_world* spare = nullptr;
  char text[32];
  double real = 0;
  int32_t number = 0;
  const auto bound = [&] {
    tarvos_world_clear(world);
    host_session::world_rows(world);
    tarvos_bind_world(world);
    fill_loan(24);
  };
  const auto spare_world = [&] { tarvos_world_new(0, &spare); };
  const Success successes[] = {
      {"tarvos_records_clear", {}, [] { return tarvos_records_clear(); }},
      {"tarvos_set_text", {}, [] { return tarvos_set_text("MSP:EMPLEADO", "E1"); }},
      {"tarvos_set_real", {}, [] { return tarvos_set_real("MSP:Cuota", 500); }},
      {"tarvos_set_int", {}, [] { return tarvos_set_int("MSP:Amortizacion", 30); }},
      {"tarvos_set_date", {}, [] { return tarvos_set_date("MSP:F_Inicio", "2020-06-15"); }},
      {"tarvos_get_text", {}, [&] { return tarvos_get_text("MSP:EMPLEADO", text, sizeof text); }},
      {"tarvos_get_real", {}, [&] { return tarvos_get_real("MSP:Cuota", &real); }},
      {"tarvos_get_int", {}, [&] { return tarvos_get_int("MSP:Amortizacion", &number); }},
      {"tarvos_get_date", {}, [&] { return tarvos_get_date("MSP:F_Inicio", text, sizeof text); }},
      {"tarvos_set_loan_tag", {}, [] { return tarvos_set_loan_tag(7); }},
      {"tarvos_world_open", {}, [&] { return tarvos_world_open(database.c_str(), &spare); }},
      {"tarvos_world_close of an open database", {}, [&] { return tarvos_world_close(spare); }},
      {"tarvos_world_new", {}, [&] { return tarvos_world_new(0, &spare); }},
      {"tarvos_world_close", {}, [&] { return tarvos_world_close(spare); }},
      {"tarvos_world_close of NULL", {}, [] { return tarvos_world_close(nullptr); }},
      {"tarvos_world_add_setting", {}, [&] { return tarvos_world_add_setting(world, "K01", "Msp:DEBUG", "N"); }},
      {"tarvos_world_add_switch", {}, [&] { return tarvos_world_add_switch(world, "MSPDEBUGINT", "0"); }},
      {"tarvos_world_add_balance", {}, [&] { return tarvos_world_add_balance(world, "K02", "P1", 1); }},
      {"tarvos_world_add_ledger_row",
       {},
       [&] { return tarvos_world_add_ledger_row(world, "E1", "P1", "2021-01-10", 1, 0, "R1"); }},
      {"tarvos_world_clear", {}, [&] { return tarvos_world_clear(world); }},
      {"tarvos_bind_world", {}, [&] { return tarvos_bind_world(world); }},
      {"tarvos_bind_world of NULL", {}, [] { return tarvos_bind_world(nullptr); }},
      {"tarvos_trace_open", {}, [] { return tarvos_trace_open(); }},
      {"tarvos_trace_drain", {}, [] { return tarvos_trace_drain(no_line, nullptr); }},
      {"tarvos_trace_close", {}, [] { return tarvos_trace_close(); }},
      {"tarvos_set_user_interface", {}, [] { return tarvos_set_user_interface(nullptr, nullptr, nullptr); }},
      {"tarvos_call", bound, [] { return tarvos_call(module_procedure()); }},
      {"tarvos_queue_drain", {}, [] { return tarvos_queue_drain(no_row, nullptr); }},
      {"tarvos_module_open",
       {},
       [] {
         tarvos_procedure procedure = nullptr;
         return tarvos_module_open(TARVOS_BUILD_DIR "/libtarvos.so", &procedure);
       }},
      {"tarvos_world_free", spare_world,
       [&] {
         tarvos_world_free(spare);
         return TARVOS_OK;
       }},
      {"tarvos_world_free of NULL",
       {},
       [] {
         tarvos_world_free(nullptr);
         return TARVOS_OK;
       }},
  };
  for (const Success& s : successes) {
    SCOPED_TRACE(s.what);
    if (s.before) s.before();
    ASSERT_EQ(tarvos_set_real("MSP:Saldo", 1), TARVOS_ERROR_ARGUMENT);
    ASSERT_THAT(tarvos_last_error(), HasSubstr("there is no field MSP:Saldo"));
    EXPECT_EQ(s.call(), TARVOS_OK) << tarvos_last_error();
    EXPECT_STREQ(tarvos_last_error(), "");
  }
  tarvos_bind_world(nullptr);
  tarvos_world_free(world);
}

struct OneLine {
  const char* what;
  std::function<tarvos_status(const std::string& path)> call;
  tarvos_status status;
  std::string name;     // the path as the line shows it
  std::string message;  // and what the line says of it
};

// A path that holds a line feed (a file a host was handed, say) is shown
// with the line feed as \x0a: the error is one line, and names the file.
TEST(LastError, APathWithALineFeedStaysOnOneLine) {
  const ScratchFolder scratch;
  const std::string fifo = scratch.file("pay\nroll.db");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto shown = [&](const std::string& name) { return scratch.file("") + name; };
  const OneLine cases[] = {
      {"tarvos_world_open of a FIFO",
       [](const std::string& path) {
         tarvos_world* world = nullptr;
         return tarvos_world_open(path.c_str(), &world);
       },
       TARVOS_ERROR_WORLD, "cannot open the payroll database " + shown("pay\\x0aroll.db"),
       ": it is a FIFO, not a database file"},
      {"tarvos_module_open of a FIFO",
       [](const std::string& path) {
         tarvos_procedure procedure = nullptr;
         return tarvos_module_open(path.c_str(), &procedure);
       },
       TARVOS_ERROR_MODULE, "the deduction module " + shown("pay\\x0aroll.db"),
       " cannot be used: it is a FIFO, not a regular file"},
  };
  for (const OneLine& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(fifo), c.status);
    EXPECT_THAT(tarvos_last_error(), HasSubstr(c.name + c.message));
    EXPECT_THAT(tarvos_last_error(), Not(HasSubstr("\n")));
  }
}

// The descriptors of this process taken up to its limit but `left`, while
// the object lives.
class DescriptorsTaken {
 public:
  explicit DescriptorsTaken(int left) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &lower);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
    if (errno != EMFILE) ADD_FAILURE() << "the descriptors did not run out";
    for (int i = 0; i < left && !taken_.empty(); ++i) {
      ::close(taken_.back());
      taken_.pop_back();
    }
  }
  ~DescriptorsTaken() {
    for (const int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

// A module opened at the descriptor limit is refused naming the file the
// host gave, whichever descriptor ran out (the module's own, or the one the
// loader opens it through), never a file of the library's own.
TEST(LastError, AModuleOpenedAtTheDescriptorLimitIsTheOneNamed) {
#ifdef TARVOS_SANITIZED
  GTEST_SKIP() << "the sanitizers' own checks open descriptors of their own, which this test leaves none of";
#endif
  const ScratchFolder scratch;
  for (const int left : {0, 1}) {
    SCOPED_TRACE(std::to_string(left) + " descriptors left");
    // A file of its own: a module loaded before is handed back from the
    // list of those loaded, without a new descriptor.
    const std::string copy = scratch.file("module-" + std::to_string(left) + ".so");
    fs::copy_file(TARVOS_BUILD_DIR "/libtarvos.so", copy);
    tarvos_status status;
    std::string error;
    {
      const DescriptorsTaken taken(left);
      tarvos_procedure procedure = nullptr;
      status = tarvos_module_open(copy.c_str(), &procedure);
      error = tarvos_last_error();
    }
    EXPECT_EQ(status, TARVOS_ERROR_MODULE);
    EXPECT_THAT(error, HasSubstr("the deduction module " + copy));
    EXPECT_THAT(error, HasSubstr("Too many open files"));
    EXPECT_THAT(error, Not(HasSubstr("/proc/self/exe")));
  }
}

}  // namespace
