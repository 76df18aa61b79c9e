/*
 * Runs the tarvos command in a child process and reads back what it leaves behind.
 * PayrollFolder::start_tarvos forks a child that sends its output to .out and .err in the folder,
 * and tarvos waits for it and gathers both files with the exit status. Each new run in a folder
 * empties those two files, so an earlier run's output must be read first. Payroll is a separate
 * SQLite connection that turns rows into text that tests compare as strings.
 */
#include "payroll_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace payroll_test {

namespace {

// The child's side of a run: in `folder`, output to two files, input empty.
[[noreturn]] void exec_tarvos(const std::string& tarvos_binary, const std::string& folder,
                              const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                              const std::string& out, const std::string& err) {
  // A relative database path among the arguments is found in the test's folder because of this
  // change. Failures before the exec give 126 and a failed exec gives 127. _exit leaves at once,
  // without flushing output buffers copied from the parent or running its exit handlers.
  if (chdir(folder.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0) _exit(126);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  // A report's page says when it was made: the tests' pages are all made at
  // one fixed moment, so that two pages of the same rows compare, unless a
  // test gives its own.
  setenv("SOURCE_DATE_EPOCH", page_moment, 0);
  // These overwrite, so a SOURCE_DATE_EPOCH in `env` beats the fixed moment set above, which
  // itself gives way to one inherited from the environment.
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  // execve wants an array of char pointers ended by a null. The pointers borrow from the caller's
  // strings, which last until the program is replaced.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tarvos_binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execve(tarvos_binary.c_str(), argv.data(), environ);
  _exit(127);
}

// Hexadecimal floating text loses nothing: 1.5 becomes 0x1.8p+0, and two doubles one bit apart
// give different text.
std::string real_bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

}  // namespace

const std::string& command_path(Command command) {
  static const std::string shipped = std::string(TARVOS_BUILD_DIR) + "/tarvos";
  static const std::string with_test_hooks = std::string(TARVOS_BUILD_DIR) + "/tarvos-test";
  return command == Command::shipped ? shipped : with_test_hooks;
}

// The folder is made with private access, so the mode is widened afterwards by chmod, which the
// umask does not touch. The sticky bit keeps one user from deleting another's files. The path is
// returned even when chmod fails, with the test already marked as failed.
std::string PayrollFolder::temporary_folder_for_any_user() const {
  if (!any_user_) {
    any_user_ = std::make_unique<test_support::ScratchFolder>("tarvos-any-user");
    if (chmod(any_user_->path().c_str(), 01777) != 0)
      ADD_FAILURE() << "cannot open " << any_user_->path() << " to every user: " << std::strerror(errno);
  }
  return any_user_->path();
}

std::vector<std::string> liquidate_args(const std::string& database, const std::string& period,
                                        const std::string& payroll_type, std::vector<std::string> more) {
  std::vector<std::string> args = {"liquidate", database, "--period", period, "--payroll-type", payroll_type};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

int PayrollFolder::start_tarvos(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                Command command) const {
  const std::string& binary = command_path(command);
  // The child never returns from exec_tarvos, so only the parent goes on. A failed fork comes back
  // to the caller as -1.
  const pid_t pid = fork();
  if (pid == 0) exec_tarvos(binary, path(), args, env, file(".out"), file(".err"));
  return pid;
}

Outcome PayrollFolder::tarvos(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                              Command command) const {
  Outcome outcome;
  const pid_t pid = start_tarvos(args, env, command);
  int status = 0;
  // The wait has no time limit here, unlike exit_status_of. On failure the outcome keeps status
  // -1, which no ended command can give.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run " << command_path(command);
    return outcome;
  }
  // A command killed by signal 9 reports 137, as a shell would. The files are read only after the
  // wait, when the command has finished writing them.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = read_file(file(".out"));
  outcome.err = read_file(file(".err"));
  return outcome;
}

int exit_status_of(int pid) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // With WNOHANG, waitpid gives 0 while the child still runs, so this polls every 10 ms until the
  // deadline.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child must still be waited for, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the command did not end";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> tab_n_without(const std::vector<std::string>& rows, const std::vector<std::string>& skipped) {
  std::vector<std::string> kept;
  for (const std::string& row : rows) {
    bool skip = false;
    // An entry is compared with the text right after the payroll type, and in a tab_n_sql dump the
    // employee comes there, before the loan: "E1|P1" drops the rows of that loan. The closing '|'
    // keeps "E1|P1" from also matching "E1|P10".
    for (const std::string& loan : skipped) skip = skip || row.rfind("2021-01|M|" + loan + "|", 0) == 0;
    if (!skip) kept.push_back(row);
  }
  return kept;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Tells a missing file from an empty one, since read_file gives empty text for both.
bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// Both engines are dumped with this one query, so their rows line up. Rows equal in all five
// ordering columns would come in no promised order.
const char* const Payroll::tab_n_sql =
    "SELECT CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR FROM TAB_N "
    "ORDER BY CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ";

Payroll::Payroll(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
  // A statement that meets another process's lock retries for up to ten seconds before it fails as
  // busy.
  sqlite3_busy_timeout(db_, 10000);
}

Payroll::~Payroll() { sqlite3_close_v2(db_); }

void Payroll::exec(const std::string& sql) {
  char* error = nullptr;
  // SQLite stops at the first refused statement, and those before it stay in effect unless the
  // text opened a transaction. The message belongs to SQLite and is freed with its own function.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "SQLite refused: " << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
}

std::vector<std::string> Payroll::rows(const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* s = nullptr;
  // Only the first statement of `sql` is prepared; text after it is ignored.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "SQLite refused: " << sql << ": " << sqlite3_errmsg(db_);
    return out;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) {
      if (i) row += '|';
      // The type is asked before the value is read, because reading as text may convert it. An
      // integer 100 is dumped as 100 but a real 100 as 0x1.9p+6, so a change of storage type shows
      // too.
      switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL: row += "NULL"; break;
        case SQLITE_FLOAT: row += real_bits(sqlite3_column_double(s, i)); break;
        default:
          row.append(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
      }
    }
    out.push_back(row);
  }
  sqlite3_finalize(s);
  return out;
}

std::vector<std::string> Payroll::everything() {
  std::vector<std::string> all;
  for (const char* table : {"MSP", "CMP", "CPR", "TNM", "LIB", "SETTINGS", "SWITCHES", "BALANCES", "TAB_N"}) {
    // A table that does not exist is left out along with its heading, so it differs from one that
    // exists and is empty.
    if (rows(std::string("SELECT 1 FROM sqlite_schema WHERE name = '") + table + "'").empty()) continue;
    all.push_back(std::string("-- ") + table);
    std::vector<std::string> table_rows = rows(std::string("SELECT * FROM ") + table);
    // A SELECT without ORDER BY promises no order, so the rows are sorted as text to make equal
    // contents give equal dumps.
    std::sort(table_rows.begin(), table_rows.end());
    all.insert(all.end(), table_rows.begin(), table_rows.end());
  }
  return all;
}

// The inserts name no columns, so the values follow the column order of the tables. Each balance
// stands under the capital code of its loan's concept set: P1 is in C1, hence K01, and P2 in C2,
// hence K02. Moving a loan to another set means moving its balance as well.
void fill_small_payroll(Payroll& p) {
  p.exec(R"sql(
    INSERT INTO CPR VALUES ('2021-01', '2021-01-01', '2021-01-31');
    INSERT INTO TNM VALUES ('M', 30, 1, 30);
    INSERT INTO CMP VALUES ('C1', 'K01', 'I01', 0, 'AD1', 0);
    INSERT INTO CMP VALUES ('C2', 'K02', '', 0, '', 0);
    INSERT INTO MSP VALUES ('E1', 'P1', 'C1', '2020-06-15', 100000, 30, 'A', 24, 15, NULL, '2020-12-15', 500, 1.5, 'J');
    INSERT INTO MSP VALUES ('E1', 'P2', 'C2', '2020-03-01', 0, 30, '', 0, 0, NULL, NULL, 320.5, 0, 'C');
    INSERT INTO MSP VALUES ('E2', 'P3', 'C1', '2019-01-10', 0, 30, 'V', 18, 30, '2020-12-31', '2020-12-10', 750, 0, 'C');
    INSERT INTO MSP VALUES ('E2', 'P4', 'C2', '2020-11-01', 0, 30, '', 0, 0, NULL, NULL, 90, 0, 'J');
    INSERT INTO MSP VALUES ('E3', 'P5', 'C1', '2018-05-05', 50000, 30, 'A', 12, 30, NULL, '2020-11-30', 1200, 2, 'J');
    INSERT INTO BALANCES VALUES ('K01', 'P1', 10000), ('K02', 'P2', 300), ('K01', 'P3', 20000),
                                ('K02', 'P4', 5000), ('K01', 'P5', 800);
    INSERT INTO LIB VALUES ('E1', 'P1', '2021-01-05', 9900, 0, 'R1'), ('E1', 'P1', '2021-01-06', 100, 300, 'R2'),
                           ('E1', 'P1', '2021-01-07', 700, 0, '');
    INSERT INTO SETTINGS VALUES ('K01', 'Msp:DEBUG', 'S'), ('I01', 'MSP:DebugInt', 'S');
    INSERT INTO SWITCHES VALUES ('MSPDEBUGINT', '0');
  )sql");
}

}  // namespace payroll_test
