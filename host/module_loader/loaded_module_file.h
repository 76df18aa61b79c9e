// What a run records of the deduction module that computed it: the path it
// was named by, the file that path led to, the release in that file's name
// and the SHA-256 of the bytes loaded.
#pragma once

#include <string>

#include "host/module_loader/module_loader.h"

namespace host {

struct LoadedModuleFile {
  std::string path;     // as given or found (deduction_module_path())
  std::string file;     // the file loaded, every link followed
  std::string release;  // X.Y.Z of a file named libtarvos.so.X.Y.Z; "" for another name
  std::string sha256;   // in lower-case hex; "" when its bytes could not be read
};

// The release a module file's name carries: "1.1.0" of
// /opt/lib/libtarvos.so.1.1.0, "" of libtarvos.so or mymodule.so.
std::string module_release_of(const std::string& file);

// The module load_deduction_module() loaded (loading it first when it was
// not), read through the descriptor it was loaded from, so that the file
// and its bytes are those of the module running even when its path now
// leads elsewhere.  Throws std::runtime_error when the module cannot be loaded.
LoadedModuleFile loaded_deduction_module_file();

}  // namespace host
