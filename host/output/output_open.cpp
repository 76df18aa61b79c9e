#include "host/output/output_open.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "host/output/staged_file.h"
#include "host/process/stop_signals.h"
#include "outside/runtime/environment_number.h"

namespace host {

namespace {

constexpr int default_fifo_wait_seconds = 30;
constexpr auto poll_interval = std::chrono::milliseconds(20);

// `doing`: what the signal interrupted.
void throw_if_stop_signalled(const std::string& doing) {
  if (const int signal = StopSignals::received())
    throw std::runtime_error(std::string("interrupted by SIG") + sigabbrev_np(signal) + " " + doing);
}

// The descriptor of this process that `path` names through its symbolic
// links (/dev/stdout -> /proc/self/fd/1), when it is open for writing and
// is a pipe, a device or a socket; -1 otherwise.  A regular file is opened
// again by its path, so that it is appended to or written from its start
// whatever the descriptor's offset.
int own_descriptor(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path own_descriptors = std::filesystem::canonical("/proc/self/fd", ec);
  if (ec) return -1;
  std::string at = path;
  for (int step = 0; step < 40; ++step) {
    if (std::filesystem::canonical(folder_of(at), ec) == own_descriptors && !ec) {
      const std::string number = std::filesystem::path(at).filename().string();
      int fd = -1;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
      if (error != std::errc() || end != number.data() + number.size()) return -1;
      const int flags = ::fcntl(fd, F_GETFL);
      struct stat file {};
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &file) != 0 || S_ISREG(file.st_mode)) return -1;
      return fd;
    }
    if (!std::filesystem::is_symlink(at, ec)) return -1;
    const std::filesystem::path points_at = std::filesystem::read_symlink(at, ec);
    if (ec) return -1;
    at = points_at.is_absolute() ? points_at.string() : (std::filesystem::path(folder_of(at)) / points_at).string();
  }
  return -1;
}

}  // namespace

int fifo_wait_seconds() {
  return outside::environment_number("TARVOS_FIFO_WAIT_SECONDS", default_fifo_wait_seconds, 86400);
}

int open_output(const std::string& path, int flags) {
  if (const int own = own_descriptor(path); own >= 0) {
    const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(fifo_wait_seconds());
  int fd;
  // A non-blocking open of a FIFO fails with ENXIO while no program has it
  // open for reading; it is tried again until one does.
  while ((fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666)) < 0) {
    const int error = errno;
    struct stat file {};
    if (error != ENXIO || ::stat(path.c_str(), &file) != 0 || !S_ISFIFO(file.st_mode))
      throw std::runtime_error("cannot open " + path + ": " + std::strerror(error));
    throw_if_stop_signalled("while waiting for a program to read the FIFO " + path);
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("no program opened the FIFO " + path + " for reading within " +
                               std::to_string(fifo_wait_seconds()) + " s");
    std::this_thread::sleep_for(poll_interval);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && !S_ISFIFO(opened.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int output_access(const std::string& path) { return own_descriptor(path) >= 0 ? 0 : ::access(path.c_str(), W_OK); }

void wait_until_writable(int fd, const std::string& path) {
  for (;;) {
    throw_if_stop_signalled("while writing the FIFO " + path);
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(poll_interval.count()));
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace host
