#include "host/output/output_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/output/csv_output.h"
#include "host/output/file_identity.h"
#include "host/output/output_open.h"
#include "host/process/exit_status.h"
#include "outside/engines/database_argument.h"

namespace host {

namespace {

struct DatabaseFile {
  const char* suffix;
  const char* what;
};

// The database and what SQLite keeps beside it, named by adding a suffix to
// the database's real path.
constexpr DatabaseFile database_files[] = {
    {"", "the database"},
    {"-wal", "the write-ahead log of the database"},
    {"-shm", "the shared-memory index of the database"},
    {"-journal", "the rollback journal of the database"},
};

// How a message names an output: "-" as standard output.
std::string shown_output(const std::string& option, const std::string& path) {
  return option + " " + path + (path == "-" ? " (standard output)" : "");
}

// Refuses the output `option` names by `shown` when it is one of the
// database's files.
void refuse_database_files(const std::string& option, const FileIdentity& output, const std::string& shown,
                           const std::string& database) {
  const std::string real_database = resolved_target(database);
  for (const DatabaseFile& file : database_files)
    if (output == identity_of(real_database + file.suffix))
      throw OutputPathRefused(
          shown_output(option, shown) + " is " + file.what + " " + database + "; give the output a file of its own",
          exit_status::command_line);
}

void check_destination(const std::string& option, const std::string& what, const std::string& path) {
  CsvDestination destination;
  try {
    destination = csv_destination(path);
  } catch (const std::runtime_error& e) {
    // A path that cannot be looked at exits with nothing_written, while a folder or a socket
    // counts as a mistake on the command line.
    throw OutputPathRefused("cannot write " + what + ": " + e.what(), exit_status::nothing_written);
  }
  switch (destination.placement) {
    case CsvPlacement::folder:
      throw OutputPathRefused(option + " " + path + " is a folder; name a file in it", exit_status::command_line);
    case CsvPlacement::socket:
      throw OutputPathRefused(option + " " + path + " is a socket, which cannot be written as a file",
                              exit_status::command_line);
    case CsvPlacement::new_file:
    case CsvPlacement::replacement: {
      // The new CSV is made in the folder and renamed into place.
      const std::string folder = folder_of(destination.target);
      // Making and renaming a file needs write and search permission on the folder. The old file's
      // own mode is not consulted, so a read-only CSV in a writable folder passes.
      if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw OutputPathRefused(
            "cannot write " + what + " " + path + ": the folder " + folder +
                (errno == ENOENT ? " does not exist"
                                 : std::string(" cannot be written (") + std::strerror(errno) + ")"),
            exit_status::nothing_written);
      return;
    }
    case CsvPlacement::in_place:
      // Written into the file itself after the commit.
      if (output_access(path) != 0)
        throw OutputPathRefused("cannot write " + what + " " + path + ": " + std::strerror(errno),
                                exit_status::nothing_written);
      return;
    case CsvPlacement::standard_output: return;
  }
}

}  // namespace

void check_output_paths(const std::string& database, const std::optional<std::string>& csv_path,
                        const std::optional<std::string>& trace_path) {
  if (csv_path && csv_path->empty())
    throw OutputPathRefused("--csv: the file name is empty", exit_status::command_line);
  // "-" is standard output for --csv only: --trace - is a file named "-".
  const FileIdentity csv = csv_path ? output_identity(*csv_path) : FileIdentity{};
  const FileIdentity trace = trace_path ? identity_of(*trace_path) : FileIdentity{};
  if (outside::engine_of(database) == outside::Engine::sqlite) {
    if (csv_path) refuse_database_files("--csv", csv, *csv_path, database);
    if (trace_path) refuse_database_files("--trace", trace, *trace_path, database);
  }
  // One file, one writer: the trace appended where the CSV goes would mix
  // its lines into the rows, whichever name each reaches the file by.
  if (csv_path && trace_path && csv == trace)
    throw OutputPathRefused(shown_output("--csv", *csv_path) + " and --trace " + *trace_path +
                                " are the same file; the CSV and the trace each need a file of their own",
                            exit_status::command_line);
  if (csv_path && *csv_path != "-") check_destination("--csv", "the CSV file", *csv_path);
}

void check_output_path(const std::string& database, const std::string& option, const std::string& what,
                       const std::string& path) {
  if (path.empty()) throw OutputPathRefused(option + ": the file name is empty", exit_status::command_line);
  if (outside::engine_of(database) == outside::Engine::sqlite)
    refuse_database_files(option, output_identity(path), path, database);
  if (path != "-") check_destination(option, what, path);
}

}  // namespace host
