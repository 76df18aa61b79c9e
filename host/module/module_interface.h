// Whether a file is a deduction module this host can load: checked on the
// file, before dlopen runs any of its code.
//
// The module's interface to its host is TARVOS@F and the outside library it
// links, whose record buffers, queue and thread binding both sides share.
// The outside library's SONAME names that interface's version, so a module
// fits when it is a shared object for this machine that links exactly the
// SONAME this host links (TARVOS_OUTSIDE_SONAME) and defines TARVOS, a
// global function, in its version definition F.  A module built against
// another interface, or by a build whose outside library had no SONAME,
// names another file there and is refused before it is loaded.
//
// The file is opened once and checked on that descriptor, which stays open
// for the load: the dynamic loader opens the descriptor itself
// (/proc/self/fd/N), so the file checked is the file loaded even when its
// path is replaced in between.
#pragma once

#include <string>

namespace host {

// A module file that passed the check, open until it is destroyed.
class CheckedModuleFile {
 public:
  CheckedModuleFile(CheckedModuleFile&& other) noexcept;
  CheckedModuleFile& operator=(CheckedModuleFile&&) = delete;
  CheckedModuleFile(const CheckedModuleFile&) = delete;
  CheckedModuleFile& operator=(const CheckedModuleFile&) = delete;
  ~CheckedModuleFile();

  // The path it was named by, for messages.
  const std::string& path() const { return path_; }
  // The name under which dlopen opens this very descriptor.
  std::string descriptor_path() const;

 private:
  friend CheckedModuleFile open_checked_module(const std::string& path);
  CheckedModuleFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_;
};

// Opens `path` without blocking (a FIFO is refused, never waited on), and
// checks that descriptor: a regular file, and a module that fits this host.
// Throws std::runtime_error naming the file and what does not fit.
CheckedModuleFile open_checked_module(const std::string& path);

}  // namespace host
