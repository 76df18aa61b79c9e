// Output that must appear only when the liquidation succeeds (its CSV and
// its trace lines): written first to a file without a name in the folder of
// its destination, which disappears with the process if the run fails or is
// killed, and published at the end.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

class StagedFile {
 public:
  // Throws std::runtime_error when no file can be made in `folder`.
  explicit StagedFile(const std::string& folder);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void write(std::string_view text);

  // Each throws std::runtime_error naming the destination when it cannot.
  // Appends everything written to `path`, creating it when missing.
  void append_to(const std::string& path);
  // Puts everything written at `path` in one step (rename), replacing it.
  void replace(const std::string& path);
  // Copies everything written to standard output.
  void copy_to_stdout();

 private:
  void copy_to(int fd, const std::string& destination);
  void flush(const std::string& destination);

  int fd_ = -1;
  std::FILE* file_ = nullptr;
  bool linkable_ = false;  // made with O_TMPFILE: can be given a name at the end
  std::string folder_;
};

// The folder of a file path ("." for a bare name).
std::string folder_of(const std::string& path);

}  // namespace host
