#include "outside/engines/sqlite/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "outside/runtime/file_kind.h"

namespace outside {

namespace {

constexpr const char* shim_name = "tarvos-database-file";

// The open of a main database file that the shim's xOpen has under way on
// its thread: the unix VFS opens the file through its "open" system call,
// which the shim replaced with checked_open() below.  Only that one open is
// checked; every other open of the process goes through unchanged.
struct MainFileOpen {
  const char* name = nullptr;  // the full path the unix VFS opens
  const FileIdentity* expected = nullptr;
  DatabaseFileOpening* outcome = nullptr;
  bool opened = false;  // checked_open() opened it (rather than SQLite reusing a descriptor)
};

thread_local DatabaseFileOpening* pending_outcome = nullptr;  // set by open_database_file()
thread_local const FileIdentity* pending_expected = nullptr;
thread_local MainFileOpen* main_file_open = nullptr;  // set by shim_open()

using OpenCall = int (*)(const char*, int, int);
OpenCall system_open = nullptr;
sqlite3_vfs* unix_vfs = nullptr;
sqlite3_vfs shim;

bool refused(const DatabaseFileOpening& outcome) { return outcome.special != nullptr || outcome.replaced; }

// Whether the file of `st` may be the connection's: a regular file, and the
// one expected when one is.  Records what it found.
bool admits(MainFileOpen& open, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    open.outcome->special = kind_of_special_file(st.st_mode);
    return false;
  }
  const FileIdentity found{st.st_dev, st.st_ino};
  if (open.expected != nullptr && !(found == *open.expected)) {
    open.outcome->replaced = true;
    return false;
  }
  open.outcome->file = found;
  return true;
}

int checked_open(const char* path, int flags, int mode) {
  MainFileOpen* open = main_file_open;
  if (open == nullptr || std::string_view(path) != open->name) return system_open(path, flags, mode);
  // Refused once, refused for the rest of this xOpen: the unix VFS tries a
  // file it cannot open for writing again read-only.
  if (refused(*open->outcome)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = system_open(path, flags | O_NONBLOCK, mode);
  if (fd < 0) return fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !admits(*open, st)) {
    const int error = refused(*open->outcome) ? EINVAL : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  // A regular file reads and writes alike with or without O_NONBLOCK; the
  // descriptor is left as the unix VFS would have opened it.
  if (const int status = ::fcntl(fd, F_GETFL); status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  open->opened = true;
  return fd;
}

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || name == nullptr || pending_outcome == nullptr)
    return unix_vfs->xOpen(unix_vfs, name, file, flags, out_flags);
  MainFileOpen open{name, pending_expected, pending_outcome};
  main_file_open = &open;
  int rc = unix_vfs->xOpen(unix_vfs, name, file, flags, out_flags);
  main_file_open = nullptr;
  // The unix VFS reuses, rather than opens, a descriptor that a connection
  // of this process left open on a file another connection holds locked:
  // that file passed this check when it was opened, and it is the one the
  // name leads to now, as the unix VFS found by stat().
  struct stat st {};
  if (rc == SQLITE_OK && (refused(*open.outcome) || (!open.opened && (::stat(name, &st) != 0 || !admits(open, st))))) {
    file->pMethods->xClose(file);
    file->pMethods = nullptr;  // as SQLite expects of a file that did not open
    rc = SQLITE_CANTOPEN;
  }
  return rc;
}

void register_shim() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sqlite3_initialize() != SQLITE_OK) throw std::runtime_error("SQLite cannot be initialized");
    unix_vfs = sqlite3_vfs_find("unix");
    if (unix_vfs == nullptr || unix_vfs->iVersion < 3)
      throw std::runtime_error("SQLite has no unix VFS whose open may be replaced");
    system_open = reinterpret_cast<OpenCall>(unix_vfs->xGetSystemCall(unix_vfs, "open"));
    if (system_open == nullptr ||
        unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(checked_open)) != SQLITE_OK)
      throw std::runtime_error("SQLite's unix VFS does not let its open be replaced");
    shim = *unix_vfs;
    shim.pNext = nullptr;
    shim.zName = shim_name;
    shim.xOpen = shim_open;
    sqlite3_vfs_register(&shim, 0);
  });
}

}  // namespace

DatabaseFileOpening open_database_file(const std::string& path, sqlite3** db, int flags, const FileIdentity* expected) {
  register_shim();
  DatabaseFileOpening outcome;
  pending_outcome = &outcome;
  pending_expected = expected;
  outcome.rc = sqlite3_open_v2(path.c_str(), db, flags, shim_name);
  pending_outcome = nullptr;
  pending_expected = nullptr;
  if (refused(outcome)) outcome.rc = SQLITE_CANTOPEN;
  return outcome;
}

}  // namespace outside
