// The paths a liquidation writes, checked before anything is read or
// computed, so that a run that cannot put its outputs where they were asked
// for changes nothing.  Neither the CSV nor the trace may be the database
// file or one of the files SQLite keeps beside it (-wal, -shm, -journal),
// nor may they be each other: the files are compared by device and inode
// (by folder and name where a file does not exist yet), so that another
// spelling, a symbolic link or a hard link is found out.  "-", standard
// output, is the file or pipe its descriptor is open on: --csv - and
// --trace /dev/stdout, or --trace rows.csv with standard output redirected
// to rows.csv, are the same file, and standard output appended to the
// database is the database.  A CSV that must be
// made in a folder that cannot be written is refused too; a trace that
// cannot be written only costs a warning later.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace host {

struct OutputPathRefused : std::runtime_error {
  OutputPathRefused(const std::string& why, int status) : std::runtime_error(why), status(status) {}
  int status;  // an exit_status
};

// Throws OutputPathRefused naming the path and the reason.  `database` is a
// file path or a PostgreSQL URI (which has no files to collide with);
// `trace_path` is empty when the run writes no trace (a dry run not given
// --trace).
void check_output_paths(const std::string& database, const std::optional<std::string>& csv_path,
                        const std::optional<std::string>& trace_path);

// The same rules for the one file another command writes: `option` ("-o",
// "--csv") and `what` ("the page") name it in a message; "-" is standard
// output.
void check_output_path(const std::string& database, const std::string& option, const std::string& what,
                       const std::string& path);

}  // namespace host
