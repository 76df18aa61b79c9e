#include "host/output/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "host/output/output_open.h"

namespace host {

namespace {

std::runtime_error failure(const std::string& doing, int error) {
  return std::runtime_error(doing + ": " + std::strerror(error));
}

// A name for a new file beside `path`, hidden and unlikely to be taken: the
// caller makes it with O_EXCL or linkat, which never follow a link planted
// there and fail when it is taken, and then tries another.
std::string fresh_name_beside(const std::string& path) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return folder_of(path) + "/." + std::filesystem::path(path).filename().string() + ".tarvos-" + suffix;
}

constexpr int fresh_name_attempts = 100;

// The replaced file's owner (only root may give a file to another user) and
// mode on the file that takes its place.
void take_mode_of(int fd, const struct stat& replaced, const std::string& path) {
  if (::geteuid() == 0 && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
    throw failure("cannot give the new " + path + " the owner of the old", errno);
  if (::fchmod(fd, replaced.st_mode & 07777) != 0)
    throw failure("cannot give the new " + path + " the mode of the old", errno);
}

}  // namespace

std::string folder_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

StagedFile::StagedFile(const std::string& folder) {
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  linkable_ = fd_ >= 0;
  if (fd_ < 0) {
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string name = folder + "/.tarvos-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw failure("cannot write in the folder " + folder, errno);
    ::unlink(name.c_str());
  }
  file_ = ::fdopen(fd_, "w+");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd_);
    throw failure("cannot write in the folder " + folder, error);
  }
  static_cast<void>(std::setvbuf(file_, nullptr, _IOFBF, 1 << 16));
}

StagedFile::~StagedFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void StagedFile::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && write_error_ == 0) write_error_ = errno;
}

void StagedFile::flush(const std::string& destination) {
  // By the flush, errno tells of whatever ran last: the reason is the error
  // of the first write that failed.
  if (std::fflush(file_) != 0 && write_error_ == 0) write_error_ = errno;
  if (write_error_ == 0 && std::ferror(file_)) write_error_ = EIO;
  if (write_error_ != 0) throw failure("cannot write " + destination, write_error_);
}

void StagedFile::copy_to(int out, const std::string& destination) {
  flush(destination);
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0) throw failure("cannot read back what goes to " + destination, errno);
    if (n == 0) return;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          wait_until_writable(out, destination);
          continue;
        }
        throw failure("cannot write " + destination, errno);
      }
      done += w;
    }
    at += n;
  }
}

void StagedFile::append_to(const std::string& path) {
  const int out = open_output(path, O_WRONLY | O_APPEND | O_CREAT);
  // A file that fills up halfway is cut back to what it held, so that it
  // never ends in half of this run's lines.
  struct stat before {};
  const bool sized = ::fstat(out, &before) == 0 && S_ISREG(before.st_mode);
  try {
    copy_to(out, path);
  } catch (...) {
    // A failed cut is not told: the copy's own failure is what the caller hears.
    if (sized && ::ftruncate(out, before.st_size) != 0) {
    }
    ::close(out);
    throw;
  }
  if (::close(out) != 0) throw failure("cannot write " + path, errno);
}

std::string StagedFile::link_beside(const std::string& path) {
  if (!linkable_) return {};
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < fresh_name_attempts; ++attempt) {
    const std::string name = fresh_name_beside(path);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string StagedFile::copy_beside(const std::string& path, const struct stat* replaced) {
  for (int attempt = 0; attempt < fresh_name_attempts; ++attempt) {
    const std::string name = fresh_name_beside(path);
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0 && errno == EEXIST) continue;
    if (out < 0) throw failure("cannot write " + path, errno);
    try {
      copy_to(out, path);
      if (replaced) take_mode_of(out, *replaced, path);
      if (::close(out) != 0) throw failure("cannot write " + path, errno);
    } catch (...) {
      ::close(out);
      ::unlink(name.c_str());
      throw;
    }
    return name;
  }
  throw failure("cannot write " + path, EEXIST);
}

void StagedFile::replace(const std::string& path, const struct stat* replaced) {
  flush(path);
  std::string temporary = link_beside(path);
  if (temporary.empty()) {
    temporary = copy_beside(path, replaced);
  } else if (replaced) {
    try {
      take_mode_of(fd_, *replaced, path);
    } catch (...) {
      ::unlink(temporary.c_str());
      throw;
    }
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw failure("cannot write " + path, error);
  }
}

void StagedFile::write_over(const std::string& path) {
  flush(path);
  const int out = open_output(path, O_WRONLY);
  try {
    struct stat file {};
    if (::fstat(out, &file) != 0) throw failure("cannot write " + path, errno);
    const bool regular = S_ISREG(file.st_mode);
    if (regular) reserve_room(out, file.st_size, path);
    copy_to(out, path);
    // What is left of the old content past the new.
    if (regular && ::ftruncate(out, size()) != 0) throw failure("cannot write " + path, errno);
  } catch (...) {
    ::close(out);
    throw;
  }
  if (::close(out) != 0) throw failure("cannot write " + path, errno);
}

off_t StagedFile::size() const {
  struct stat file {};
  if (::fstat(fd_, &file) != 0) throw failure("cannot look at what was written", errno);
  return file.st_size;
}

void StagedFile::reserve_room(int out, off_t old_size, const std::string& path) const {
  const off_t needed = size();
  if (needed == 0) return;
  // The blocks the file lacks for the new content, holes in the old one
  // included, are allocated before a byte of the old is overwritten.  A file
  // system that cannot allocate without writing gets a zero byte written
  // into each block past the old end by the C library (a write-only file
  // cannot be read back to tell the old content's holes).  Either may have
  // made the file longer when it fails: it is cut back to its old size.
  int error = ::fallocate(out, 0, 0, needed) == 0 ? 0 : errno;
  if (error == EOPNOTSUPP) error = needed > old_size ? ::posix_fallocate(out, old_size, needed - old_size) : 0;
  if (error == 0) return;
  // A failed cut is not told: the allocation's own failure is.
  if (::ftruncate(out, old_size) != 0) {
  }
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(error) + "; it keeps what it held");
}

void StagedFile::copy_to_stdout() { copy_to(STDOUT_FILENO, "standard output"); }

}  // namespace host
