// What `tarvos --version` prints: the release, the deduction module this
// process loads (or why it cannot), and the versions of the SQLite and
// libpq libraries it runs on.
#pragma once

#include <string>

namespace host {

struct VersionText {
  std::string text;
  std::string module_error;  // why the module cannot be loaded; empty when it is
};

VersionText version_text();

}  // namespace host
