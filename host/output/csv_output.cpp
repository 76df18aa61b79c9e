/*
 * Sorts an output path by what stat finds there and puts the finished CSV in place accordingly.
 * csv_destination() makes that decision, and csv_staging_folder() derives from it where the staged
 * file belongs. publish_csv() decides afresh from the path, then copies, renames or writes over.
 */
#include "host/output/csv_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/output/file_identity.h"

namespace host {

CsvDestination csv_destination(const std::string& path) {
  CsvDestination destination{path, CsvPlacement::standard_output, {}};
  if (path == "-") return destination;
  // What the path leads to, through every link (/dev/stdout included); only
  // a regular file, or none yet, is looked for at the end of its links, to
  // be renamed into place there.
  if (::stat(path.c_str(), &destination.file) != 0) {
    // Only ENOENT means that a file can be made here. stat follows links, so a link to a missing
    // file also ends up here, and the new file goes where the link points.
    if (errno != ENOENT) throw std::runtime_error("cannot look at " + path + ": " + std::strerror(errno));
    destination.target = resolved_target(path);
    destination.placement = CsvPlacement::new_file;
  } else if (S_ISREG(destination.file.st_mode)) {
    destination.target = resolved_target(path);
    // A rename gives the path a new inode and would leave other hard links on the old rows, so a
    // link count of 2 is written over and a count of 1 is replaced.
    destination.placement = destination.file.st_nlink > 1 ? CsvPlacement::in_place : CsvPlacement::replacement;
  } else if (S_ISDIR(destination.file.st_mode)) {
    destination.placement = CsvPlacement::folder;
  } else if (S_ISSOCK(destination.file.st_mode)) {
    destination.placement = CsvPlacement::socket;
  } else {
    // The target stays the path as given, with its links unresolved.
    destination.placement = CsvPlacement::in_place;
  }
  return destination;
}

std::string csv_staging_folder(const CsvDestination& destination) {
  // A rename works only within one file system, hence the target's own folder for these two.
  if (destination.placement == CsvPlacement::new_file || destination.placement == CsvPlacement::replacement)
    return folder_of(destination.target);
  return std::filesystem::temp_directory_path().string();
}

void publish_csv(StagedFile& csv, const std::string& path) {
  const CsvDestination destination = csv_destination(path);
  switch (destination.placement) {
    case CsvPlacement::standard_output: return csv.copy_to_stdout();
    case CsvPlacement::new_file: return csv.replace(destination.target, nullptr);
    case CsvPlacement::replacement: return csv.replace(destination.target, &destination.file);
    case CsvPlacement::in_place: return csv.write_over(destination.target);
    case CsvPlacement::folder: throw std::runtime_error("cannot write " + path + ": it is a folder");
    case CsvPlacement::socket: throw std::runtime_error("cannot write " + path + ": it is a socket");
  }
}

}  // namespace host
