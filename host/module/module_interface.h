// Whether a file is a deduction module this host can load: checked on the
// file, before dlopen runs any of its code.
//
// The module's interface to its host is TARVOS@F and the outside library it
// links, whose record buffers, queue and thread binding both sides share.
// The outside library's SONAME names that interface's version, so a module
// fits when it is a shared object for this machine that links exactly the
// SONAME this host links (TARVOS_OUTSIDE_SONAME).  A module built against
// another interface, or by a build whose outside library had no SONAME,
// names another file there and is refused before it is loaded.
#pragma once

#include <string>

namespace host {

// Throws std::runtime_error naming the file and what does not fit.
void check_module_interface(const std::string& path);

}  // namespace host
