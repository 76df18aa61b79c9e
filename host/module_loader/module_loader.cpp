/*
 * Settles which module file to use, opens it and keeps its procedure for the life of the process.
 * The chosen path is shared state behind a mutex, and it is read again at each path lookup, while
 * the load itself happens once.
 */
#include "host/module_loader/module_loader.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "tarvos/tarvos.h"

namespace host {

namespace {

std::mutex& chosen_lock() {
  static std::mutex lock;
  return lock;
}

std::string& chosen_path() {
  static std::string path;
  return path;
}

// The link libtarvos.so names the current release of the module; the file
// it leads to, named by its release, is the one loaded and shown.
std::string found_beside_program() {
  std::error_code ec;
  const std::filesystem::path folder = program_folder();
  // The first candidate that exists wins, so an installed module hides one beside the program.
  for (const std::filesystem::path& link : {folder / TARVOS_MODULE_FROM_BINDIR, folder / "libtarvos.so"})
    if (std::filesystem::exists(link, ec)) return std::filesystem::weakly_canonical(link, ec).string();
  return (folder / "libtarvos.so").string();
}

}  // namespace

std::string program_folder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the folder of the tarvos program: " + ec.message());
  return exe.parent_path().string();
}

void choose_deduction_module(std::string path) {
  std::lock_guard<std::mutex> hold(chosen_lock());
  chosen_path() = std::move(path);
}

std::string deduction_module_path() {
  {
    // The inner block releases the lock before the environment and the file system are consulted.
    std::lock_guard<std::mutex> hold(chosen_lock());
    if (!chosen_path().empty()) return chosen_path();
  }
  const char* named = std::getenv(module_environment_variable);
  // A variable set to empty text counts as unset.
  if (named != nullptr && *named != '\0') return named;
  try {
    return found_beside_program();
  } catch (const std::exception&) {
    // Reached when, for instance, program_folder() throws; the bare name keeps this function from
    // throwing for that.
    return "libtarvos.so";
  }
}

DeductionProcedure load_module_file(const std::string& path) {
  tarvos_procedure procedure = nullptr;
  if (tarvos_module_open(path.c_str(), &procedure) != TARVOS_OK) throw std::runtime_error(tarvos_last_error());
  return procedure;
}

DeductionProcedure load_deduction_module() {
  // If the load throws, the static stays uninitialised and the next call tries again, looking the
  // path up afresh.
  static DeductionProcedure procedure = load_module_file(deduction_module_path());
  return procedure;
}

}  // namespace host
