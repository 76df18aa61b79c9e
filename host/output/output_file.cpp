/*
 * Keeps a command's output in a staged file from construction until publish() hands it to
 * publish_csv(), so a path without a usable staging folder fails early.
 */
#include "host/output/output_file.h"

#include <stdexcept>

#include "host/output/csv_output.h"

namespace host {

namespace {

StagedFile staged_for(const std::string& path) {
  try {
    return StagedFile(csv_staging_folder(csv_destination(path)));
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot write " + path + ": " + e.what());
  }
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), staged_(staged_for(path)) {}

void OutputFile::publish() { publish_csv(staged_, path_); }

}  // namespace host
