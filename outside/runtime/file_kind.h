// What a path that is not a regular file is, for the message that refuses it
// as a SQLite database (SQLite would open a FIFO and wait for a writer for
// ever, or a device and leave a journal beside it) or as a deduction module.
#pragma once

#include <sys/stat.h>

namespace outside {

inline const char* kind_of_special_file(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file of another kind";
}

}  // namespace outside
