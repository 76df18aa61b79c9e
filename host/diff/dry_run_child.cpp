#include "host/diff/dry_run_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "host/process/stop_signals.h"

extern char** environ;

namespace host {

namespace {

// How long a child given the stop signal may take to end before it is
// killed: a module that hangs never looks at the signal.
constexpr auto stop_grace = std::chrono::seconds(2);
constexpr int poll_milliseconds = 50;
// Of the child's standard error: the bytes kept from its start and its end.
constexpr std::size_t kept_bytes = 4096;
// The descriptor the child reads the database argument from.
constexpr int database_descriptor = 3;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("cannot run the dry run for --against: " + what + ": " + std::strerror(errno));
}

// Both ends of a pipe, closed when it goes out of scope.
struct Pipe {
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
  }
  ~Pipe() {
    for (const int end : ends)
      if (end >= 0) ::close(end);
  }
  void close_end(int i) {
    ::close(ends[i]);
    ends[i] = -1;
  }
  int ends[2] = {-1, -1};
};

// A text kept to its first and last kept_bytes.
class BoundedText {
 public:
  void append(std::string_view piece) {
    total_ += piece.size();
    const std::size_t to_head = std::min(piece.size(), kept_bytes - std::min(kept_bytes, head_.size()));
    head_.append(piece.substr(0, to_head));
    tail_.append(piece.substr(to_head));
    if (tail_.size() > 2 * kept_bytes) tail_.erase(0, tail_.size() - kept_bytes);
  }
  std::string text() const {
    const std::string_view tail =
        std::string_view(tail_).substr(tail_.size() > kept_bytes ? tail_.size() - kept_bytes : 0);
    const std::size_t cut = total_ - head_.size() - tail.size();
    if (cut == 0) return head_ + std::string(tail);
    return head_ + "\n[" + std::to_string(cut) + " bytes of the dry run's standard error cut]\n" + std::string(tail);
  }

 private:
  std::string head_, tail_;
  std::size_t total_ = 0;
};

// The child, killed and waited for unless it was waited for already.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    wait();
  }
  pid_t pid() const { return pid_; }
  // Its wait status; blocks until it ends.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

pid_t start(const std::vector<std::string>& args, int database_read, int out, int err) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string descriptor = "TARVOS_DATABASE_FD=" + std::to_string(database_descriptor);
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::strncmp(*variable, "TARVOS_DATABASE_FD=", 19) != 0) envp.push_back(*variable);
  envp.push_back(const_cast<char*>(descriptor.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after a fork until the exec.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
    ::_exit(127);
  if (database_read == database_descriptor) {
    if (::fcntl(database_read, F_SETFD, 0) != 0) ::_exit(127);
  } else if (::dup2(database_read, database_descriptor) < 0) {
    ::_exit(127);
  }
  ::execve("/proc/self/exe", argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

ChildEnd run_child(const std::vector<std::string>& args, const std::string& database,
                   const std::function<void(std::string_view)>& output) {
  Pipe out, err, handed;
  // The argument fits in the pipe's buffer: written whole before the child runs.
  if (::write(handed.ends[1], database.data(), database.size()) != static_cast<ssize_t>(database.size())) fail("pipe");
  handed.close_end(1);
  ChildEnd end;
  const StopSignals stop_signals;
  Child child(start(args, handed.ends[0], out.ends[1], err.ends[1]));
  if (child.pid() < 0) fail("fork");
  out.close_end(1);
  err.close_end(1);
  handed.close_end(0);

  BoundedText kept_err;
  std::chrono::steady_clock::time_point kill_at{};
  pollfd open[2] = {{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}};
  while (open[0].fd >= 0 || open[1].fd >= 0) {
    if (end.stopped_by == 0 && StopSignals::received() != 0) {
      end.stopped_by = StopSignals::received();
      ::kill(child.pid(), end.stopped_by);
      kill_at = std::chrono::steady_clock::now() + stop_grace;
    }
    if (end.stopped_by != 0 && std::chrono::steady_clock::now() >= kill_at) ::kill(child.pid(), SIGKILL);
    if (::poll(open, 2, poll_milliseconds) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (open[i].fd < 0 || open[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("read");
      const std::string_view piece(buffer, static_cast<std::size_t>(n));
      if (n == 0)
        open[i].fd = -1;  // closed by the Pipe
      else if (i == 0)
        output(piece);
      else
        kept_err.append(piece);
    }
  }
  const int status = child.wait();
  if (WIFEXITED(status))
    end.exit_status = WEXITSTATUS(status);
  else
    end.signal = WTERMSIG(status);
  end.err = kept_err.text();
  return end;
}

}  // namespace host
