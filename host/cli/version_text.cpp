/*
 * Builds the version report by actually loading the deduction module; a load that throws is caught
 * and reported in the text instead of leaving the function.
 */
#include "host/cli/version_text.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <stdexcept>

#include "host/module_loader/module_loader.h"
#include "tarvos/tarvos.h"

namespace host {

namespace {

// libpq's version number as its release: 150005 is 15.5.
std::string libpq_release() {
  const int v = PQlibVersion();
  return std::to_string(v / 10000) + "." + std::to_string(v % 10000);
}

}  // namespace

VersionText version_text() {
  const std::string path = deduction_module_path();
  VersionText version;
  std::string module_line;
  try {
    load_deduction_module();
    // Success and failure each fill module_line, so the report names the path either way;
    // module_error is what tells a caller them apart.
    module_line = "module " + path + " (TARVOS@F, " + TARVOS_OUTSIDE_SONAME + ")";
  } catch (const std::exception& e) {
    module_line = "module " + path + " not loaded: " + e.what();
    version.module_error = e.what();
  }
  version.text = std::string("tarvos ") + tarvos_version() + "\n" + module_line + "\nSQLite " + sqlite3_libversion() +
                 "\nlibpq " + libpq_release();
  return version;
}

}  // namespace host
