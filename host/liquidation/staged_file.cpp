/*
 * Buffers output in a nameless file and publishes it by appending, replacing or copying to
 * standard output. Writes go through a stdio stream while copies read the descriptor beneath it,
 * so each way of publishing flushes first. replace() links the nameless file into place when it
 * can and otherwise copies its bytes.
 */
#include "host/liquidation/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace host {

namespace {

std::runtime_error failure(const std::string& doing, int error) {
  return std::runtime_error(doing + ": " + std::strerror(error));
}

}  // namespace

std::string folder_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

StagedFile::StagedFile(const std::string& folder) : folder_(folder) {
  // Read access is needed as well as write, because copy_to() reads the content back through this
  // descriptor.
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  linkable_ = fd_ >= 0;
  if (fd_ < 0) {
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string name = folder + "/.tarvos-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) throw failure("cannot write in the folder " + folder, errno);
    ::unlink(name.c_str());
  }
  file_ = ::fdopen(fd_, "w+");
  if (file_ == nullptr) {
    // close() may change errno, so the cause is kept first.
    const int error = errno;
    ::close(fd_);
    throw failure("cannot write in the folder " + folder, error);
  }
  static_cast<void>(std::setvbuf(file_, nullptr, _IOFBF, 1 << 16));
}

StagedFile::~StagedFile() {
  // The stream took over the descriptor at fdopen(), so fclose() closes both and fd_ must not be
  // closed separately.
  if (file_ != nullptr) std::fclose(file_);
}

// A short write is not reported here; it sets the stream's error flag, which flush() tests before
// publishing.
void StagedFile::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }

void StagedFile::flush(const std::string& destination) {
  if (std::fflush(file_) != 0 || std::ferror(file_)) throw failure("cannot write " + destination, errno);
}

void StagedFile::copy_to(int out, const std::string& destination) {
  flush(destination);
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // Reading at an explicit offset starts from byte 0 without moving the position the stream
    // writes at.
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0) throw failure("cannot read back what goes to " + destination, errno);
    if (n == 0) return;
    for (ssize_t done = 0; done < n;) {
      // One write may take only part of the block, so the loop resumes at the first unwritten
      // byte, and a call interrupted by a signal is repeated.
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw failure("cannot write " + destination, errno);
      }
      done += w;
    }
    at += n;
  }
}

void StagedFile::append_to(const std::string& path) {
  const int out = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (out < 0) throw failure("cannot open " + path, errno);
  // A file that fills up halfway is cut back to what it held, so that it
  // never ends in half of this run's lines.
  struct stat before {};
  // Only a regular file has a size to go back to; a pipe or device is left as it is.
  const bool sized = ::fstat(out, &before) == 0 && S_ISREG(before.st_mode);
  try {
    copy_to(out, path);
  } catch (...) {
    if (sized) static_cast<void>(::ftruncate(out, before.st_size));
    ::close(out);
    throw;
  }
  if (::close(out) != 0) throw failure("cannot write " + path, errno);
}

void StagedFile::replace(const std::string& path) {
  flush(path);
  // The temporary name lies beside the destination, as rename() works only within one file system.
  // The link cannot go straight to `path` because linkat() refuses a name that exists.
  const std::string temporary = path + ".tarvos-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // The /proc entry is a symbolic link to the open file, so it has to be followed for the file
  // itself to gain the name.
  if (!linkable_ || ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) throw failure("cannot write " + path, errno);
    try {
      copy_to(out, path);
    } catch (...) {
      ::close(out);
      ::unlink(temporary.c_str());
      throw;
    }
    ::close(out);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw failure("cannot write " + path, error);
  }
}

void StagedFile::copy_to_stdout() { copy_to(STDOUT_FILENO, "standard output"); }

}  // namespace host
