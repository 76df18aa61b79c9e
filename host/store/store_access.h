// How a command uses the payroll database: the store opens it so, and the
// command's help says so of its DB argument.
#pragma once

namespace host {

enum class StoreAccess {
  create_if_missing,  // init: read and written; a missing file becomes an empty database
  existing,           // liquidate: read and written; a missing file is an error and is not created
  read_only,          // explain, runs, diff, report, a dry run: as existing, and nothing in the database changes
};

}  // namespace host
