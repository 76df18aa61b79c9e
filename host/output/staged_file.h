// Output that must appear only when the liquidation succeeds (its CSV and
// its trace lines): written first to a file without a name, which
// disappears with the process if the run fails or is killed, and published
// at the end.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

class StagedFile {
 public:
  // The file is made in `folder`, where replace() can then give it its name
  // without copying it.  Throws std::runtime_error when no file can be made
  // there.
  explicit StagedFile(const std::string& folder);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void write(std::string_view text);

  // Each throws std::runtime_error naming the destination when it cannot.
  // Appends everything written to `path`, creating it when missing.
  void append_to(const std::string& path);
  // Puts everything written at `path` in one step (a rename over it), as a
  // file of the mode and owner of `replaced` when there was a file there, and
  // otherwise of mode 0666 less the umask.  `path` is a regular file or none.
  void replace(const std::string& path, const struct stat* replaced);
  // Writes everything into the existing file `path` itself: for a file that
  // must stay the same file.  A regular file gets the room for all of it
  // first, and keeps its old content whole when there is not enough; then
  // it is written over and cut to what is written.  A device or a FIFO
  // keeps what was written to it before a failure.
  void write_over(const std::string& path);
  // Copies everything written to standard output.
  void copy_to_stdout();

 private:
  void copy_to(int fd, const std::string& destination);
  void flush(const std::string& destination);
  // The bytes written so far (after a flush).
  off_t size() const;
  // Allocates the blocks the regular file `out` (of `old_size` bytes) needs
  // to hold everything written, or throws std::runtime_error naming `path`
  // with the file as it was.
  void reserve_room(int out, off_t old_size, const std::string& path) const;
  // A fresh name beside `path` given to the file itself; empty when the
  // file cannot be linked there (no O_TMPFILE, another file system).
  std::string link_beside(const std::string& path);
  // A fresh file beside `path` holding a copy, of the mode and owner of
  // `replaced` when given; its name.
  std::string copy_beside(const std::string& path, const struct stat* replaced);

  int fd_ = -1;
  std::FILE* file_ = nullptr;
  bool linkable_ = false;  // made with O_TMPFILE: can be given a name at the end
  int write_error_ = 0;    // the errno of the first write that failed, 0 while none has
};

// The folder of a file path ("." for a bare name).
std::string folder_of(const std::string& path);

}  // namespace host
