// What `tarvos --version` prints: the release, the deduction module this
// process loads (or why it cannot), and the versions of the SQLite and
// libpq libraries it runs on.
#pragma once

#include <string>

namespace host {

std::string version_text();

}  // namespace host
