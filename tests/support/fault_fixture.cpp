/*
 * Builds the conditions for fault tests: a large payroll database, a command run as a child
 * process, a disk that fills up and a damaged page. The ways to run the command meet in one child
 * routine that enters the folder, redirects the standard streams and replaces itself with the
 * command, so results come back through the wait status and the .out and .err files. Small disks
 * depend on a private mount namespace, made once per process and tried before each disk is
 * mounted.
 */
#include "fault_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace payroll_test {

namespace {

const std::string tarvos_binary = std::string(TARVOS_BUILD_DIR) + "/tarvos";

// 4096-byte pages: the page size tarvos init gives a new database.
constexpr std::size_t page_size = 4096;
constexpr std::size_t file_header_size = 100;

}  // namespace

Args liquidate_march(const Args& more) {
  Args args = liquidate_args("payroll.db", "2023-03", "M");
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void fill_demo_payroll_copies(PayrollFolder& folder, int copies) {
  // A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
  // fatal failures.
  ASSERT_EQ(folder.tarvos({"init", "--demo", "payroll.db"}).status, 0);
  if (copies <= 1) return;
  Payroll p(folder.file("payroll.db"));
  const std::string more = std::to_string(copies - 1);
  // Yields k from 1 to copies - 1, so copies = 3 gives each loan P two more, P-1 and P-2. The
  // clause lasts for one statement, hence its repetition before each INSERT.
  const std::string n = "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " + more + ") ";
  p.exec("BEGIN;" + n +
         "INSERT INTO MSP SELECT EMPLEADO || '-' || k, N_PRESTAMO || '-' || k, CMP_ID, F_INICIO, VLR_BASE, "
         "AMORTIZACION, PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA + k, PRC_ADIC, TP_DIAS FROM MSP, n;" +
         n + "INSERT INTO BALANCES SELECT CONCEPT, N_PRESTAMO || '-' || k, BALANCE * k / 3 FROM BALANCES, n;" + n +
         "INSERT INTO LIB SELECT EMPLEADO || '-' || k, N_PRESTAMO || '-' || k, FECHA, VALOR, VLR_DESC, REF "
         "FROM LIB, n; COMMIT;");
}

namespace {

// The child's side: in the folder, output to .out and .err, input empty,
// then `words` as a command found on the PATH.
[[noreturn]] void exec_in_folder(const PayrollFolder& folder, const Args& words,
                                 const std::function<void()>& in_child) {
  // Must come first, since .out and .err are relative paths.
  if (chdir(folder.path().c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Runs after the redirection, so anything it writes to descriptor 2 lands in .err, and before
  // the exec, which keeps process settings such as resource limits.
  if (in_child) in_child();
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers inherited
  // from the test process.
  _exit(127);
}

}  // namespace

int start_tarvos_raw(const PayrollFolder& folder, const Args& args, const std::function<void()>& in_child,
                     Command command) {
  const pid_t pid = fork();
  // The parent leaves here and the caller must reap the child; the child never returns from
  // exec_in_folder.
  if (pid != 0) return pid;
  Args words{command_path(command)};
  words.insert(words.end(), args.begin(), args.end());
  exec_in_folder(folder, words, in_child);
}

Outcome run_tarvos_as_nobody(const PayrollFolder& folder, const Args& args) {
  Outcome outcome;
  const std::string temporary_folder = folder.temporary_folder_for_any_user();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", temporary_folder.c_str(), 1);
    Args words{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tarvos_binary};
    words.insert(words.end(), args.begin(), args.end());
    exec_in_folder(folder, words, {});
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "cannot run setpriv " << tarvos_binary;
  // A death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = read_file(folder.file(".out"));
  outcome.err = read_file(folder.file(".err"));
  return outcome;
}

int run_tarvos_raw(const PayrollFolder& folder, const Args& args, const std::function<void()>& in_child) {
  const int pid = start_tarvos_raw(folder, args, in_child);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "cannot run " << tarvos_binary;
  return status;
}

bool own_mount_namespace() {
  // Making the mounts private stops later ones from propagating out of the new namespace. The
  // static keeps the first result, failure included.
  static const bool own = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}

SmallDisk::SmallDisk(const std::string& folder, std::size_t bytes, bool read_only) : folder_(folder) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(bytes);
  // The namespace check short-circuits, so nothing is mounted in the namespace shared with other
  // processes.
  mounted_ = own_mount_namespace() &&
             mount("tarvos-test", folder.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy detach succeeds even while files on the disk are still open.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill_leaving(std::size_t left) {
  struct statvfs disk {};
  ASSERT_EQ(statvfs(folder_.c_str(), &disk), 0);
  const std::size_t free_bytes = static_cast<std::size_t>(disk.f_bavail) * disk.f_frsize;
  ASSERT_GT(free_bytes, left);
  std::ofstream filler(folder_ + "/filler", std::ios::binary);
  const std::string block(page_size, 'x');
  // Writes whole blocks only, so more than `left` may remain: with 40960 free and 10000 to leave,
  // 7 blocks are written and 12288 bytes stay free.
  for (std::size_t written = 0; written + page_size <= free_bytes - left; written += page_size) filler << block;
}

void SmallDisk::grow(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  // The flags omit MS_RDONLY, so a disk mounted read-only becomes writable here.
  ASSERT_EQ(mount("tarvos-test", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()), 0);
}

std::size_t file_size(const std::string& path) { return std::filesystem::file_size(path); }

void damage_page(const std::string& path, int page, unsigned seed) {
  // Opening for both input and output keeps the existing contents; output alone would truncate the
  // file.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // Page 2 starts at 4096 and is overwritten whole; page 1 starts at 100, leaving 3996 bytes to
  // overwrite.
  const std::size_t start = static_cast<std::size_t>(page - 1) * page_size + (page == 1 ? file_header_size : 0);
  // The same seed gives the same bytes, so a failure can be repeated.
  std::mt19937 random(seed);
  std::string garbage((static_cast<std::size_t>(page) * page_size) - start, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  file.seekp(static_cast<std::streamoff>(start));
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  ASSERT_TRUE(file.good()) << "cannot damage " << path;
}

}  // namespace payroll_test
