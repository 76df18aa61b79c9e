// How the CSV of a liquidation reaches the path the officer gave.  A regular
// file is replaced in one step (a rename), so that a reader never sees half
// of it, by a file of the same mode and owner; a new file gets 0666 less the
// umask, like any file the user makes.  A symbolic link is followed: its
// target is replaced and the link stays.  What must stay the same file is
// written in place: a file with several hard links (the others see the new
// rows), and anything that is not a regular file (a device, a FIFO), which
// is never replaced by one.  The file with several links gets the room for
// the new rows before its old content is touched, and keeps that content
// when the disk has too little (StagedFile::write_over).
#pragma once

#include <sys/stat.h>

#include <string>

#include "host/output/staged_file.h"

namespace host {

enum class CsvPlacement {
  standard_output,  // "-"
  new_file,         // nothing there yet: made
  replacement,      // a regular file: replaced by a rename
  in_place,         // written into the file that is there
  folder,           // cannot hold a CSV
  socket,           // cannot be opened
};

struct CsvDestination {
  std::string target;  // a regular file's or a new file's path after its symbolic links
  CsvPlacement placement;
  struct stat file {};  // what the path leads to now, unless new_file or standard_output
};

// Where the CSV for `path` goes and how, as the path stands now.  Throws
// std::runtime_error when the path cannot be looked at.
CsvDestination csv_destination(const std::string& path);

// The folder to stage the CSV for `destination` in: the target's own, where
// a replacement can be renamed into place; the temporary folder otherwise.
std::string csv_staging_folder(const CsvDestination& destination);

// Puts the staged CSV at `path` (looked at again: it may have changed since
// the run began).  Throws std::runtime_error naming the path and the reason.
void publish_csv(StagedFile& csv, const std::string& path);

}  // namespace host
