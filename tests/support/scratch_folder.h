// A folder of a test's own under TMPDIR (the system's temporary folder when
// TMPDIR is unset) for the files it makes: removed when the test passes, kept
// and named on standard error when it fails, so that they can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace test_support {

class ScratchFolder {
 public:
  // A new folder PREFIX-XXXXXX; the test fails when none can be made.
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      ADD_FAILURE() << "cannot make a temporary folder " << pattern;
    else
      path_ = pattern;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    if (testing::Test::HasFailure()) {
      std::cerr << "the test failed; its files are kept in " << path_ << "\n";
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace test_support
