#include "host/output/output_open.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/liquidation/stop_signals.h"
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

}  // namespace

int fifo_wait_seconds() {
  return outside::environment_number("TARVOS_FIFO_WAIT_SECONDS", default_fifo_wait_seconds, 86400);
}

int open_output(const std::string& path, int flags) {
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
