// Which file a path names, told apart by the file system rather than by the
// text of the path: "rows.csv", "./rows.csv", a symbolic link to it and a
// second hard link to it all name the same file.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// The path a write through `path` lands on: a symbolic link, and a link to a
// link, is followed to the path it points at (relative to the link's own
// folder); any other path is returned as it is.  A link that points in a
// circle stops after 40 steps, as the system's own lookup does.
std::string resolved_target(const std::string& path);

// An existing file by its device and inode; a missing one by the device and
// inode of its folder and its name there.  A path whose folder is missing
// has no identity (`known` false) and equals nothing.
struct FileIdentity {
  bool known = false;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // a missing file's name in its folder

  bool operator==(const FileIdentity& other) const;
};

// The identity of the file `path` leads to; of a missing one, by the folder
// and name its links end at (resolved_target()).
FileIdentity identity_of(const std::string& path);

// The identity of an output path where "-" is standard output: the file,
// pipe or terminal its descriptor is open on (fstat), so that "-" equals
// /dev/stdout, /dev/fd/1, /proc/self/fd/1 and the path of the file standard
// output is redirected to.  A closed standard output has no identity.
FileIdentity output_identity(const std::string& path);

}  // namespace host
