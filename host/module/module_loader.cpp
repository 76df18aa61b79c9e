/*
 * Finds the deduction module beside the running executable and resolves its procedure, which later
 * calls return from a static.
 */
#include "host/module/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace host {

std::string program_folder() {
  std::error_code ec;
  // The link names the real executable, so starting the program through a symlink elsewhere still
  // finds the module's folder.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the folder of the tarvos program: " + ec.message());
  return exe.parent_path().string();
}

DeductionProcedure load_deduction_module() {
  // Concurrent first callers wait for one initialization; if it throws, the next call tries again.
  static DeductionProcedure procedure = [] {
    const std::string path = program_folder() + "/libtarvos.so";
    // RTLD_NOW makes unresolved symbols fail here instead of during a loan. The handle is never
    // closed, so the returned pointer stays valid.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load the deduction module: ") + dlerror());
    void* symbol = dlvsym(handle, "TARVOS", "F");
    if (symbol == nullptr)
      throw std::runtime_error("the deduction module " + path + " does not export TARVOS@F");
    return reinterpret_cast<DeductionProcedure>(symbol);
  }();
  return procedure;
}

}  // namespace host
