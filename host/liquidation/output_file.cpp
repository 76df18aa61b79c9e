/*
 * Stages a run's output and hands it to its destination only on publish(); "-" means standard
 * output, which has no folder, so its staged file goes into the temporary folder.
 */
#include "host/liquidation/output_file.h"

#include <filesystem>
#include <stdexcept>

namespace host {

namespace {

StagedFile staged_for(const std::string& path) {
  try {
    return StagedFile(path == "-" ? std::filesystem::temp_directory_path().string() : folder_of(path));
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot write " + path + ": " + e.what());
  }
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), staged_(staged_for(path)) {}

void OutputFile::publish() {
  if (to_stdout())
    staged_.copy_to_stdout();
  else
    staged_.replace(path_);
}

}  // namespace host
