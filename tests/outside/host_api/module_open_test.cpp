// tarvos_module_open: the module file checked as the command checks it, one
// line naming the file and the reason for what does not fit, and the
// procedure of the very file named, the same one each time it is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tarvos/tarvos.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_session.h"

namespace {

namespace fs = std::filesystem;

const std::string module = TARVOS_BUILD_DIR "/libtarvos.so";

// A folder of its own for the files a case needs, removed afterwards.
class ModuleOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tarvos_module_open_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(ModuleOpen, RefusesWhatIsNoModuleInTheWordsOfTheCommand) {
  std::ofstream(path("text.so")) << "not a module\n";
  ASSERT_EQ(mkfifo(path("fifo.so").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {path("missing.so"), "the deduction module " + path("missing.so") + " cannot be used: No such file or directory"},
      {folder_.string(),
       "the deduction module " + folder_.string() + " cannot be used: it is a folder, not a regular file"},
      {path("fifo.so"),
       "the deduction module " + path("fifo.so") + " cannot be used: it is a FIFO, not a regular file"},
      {path("text.so"), "the deduction module " + path("text.so") + " cannot be used: it is not an ELF file"},
      {MODULE_FILE_IN_G,
       std::string("the deduction module ") + MODULE_FILE_IN_G + " cannot be used: it exports TARVOS@G, not TARVOS@F"},
      {MODULE_FILE_NO_OUTSIDE, std::string("the deduction module ") + MODULE_FILE_NO_OUTSIDE +
                                   " cannot be used: it does not link libtarvos_outside.so.1"},
  };
  for (const auto& c : cases) {
    tarvos_procedure procedure = nullptr;
    EXPECT_EQ(tarvos_module_open(c.path.c_str(), &procedure), TARVOS_ERROR_MODULE) << c.path;
    EXPECT_EQ(tarvos_last_error(), c.message);
    EXPECT_EQ(procedure, nullptr) << c.path;
  }
  tarvos_procedure procedure = nullptr;
  EXPECT_EQ(tarvos_module_open(nullptr, &procedure), TARVOS_ERROR_ARGUMENT);
  EXPECT_STREQ(tarvos_last_error(), "the module path is NULL");
  EXPECT_EQ(tarvos_module_open(module.c_str(), nullptr), TARVOS_ERROR_ARGUMENT);
  EXPECT_STREQ(tarvos_last_error(), "the place for TARVOS@F is NULL");
}

// Each file named hands back its own procedure although the loader knows a
// module by the descriptor it was opened through; the same file, by any
// path, hands back the same one.
TEST_F(ModuleOpen, EachFileItsOwnProcedureAndTheSameFileTheSame) {
  fs::create_symlink(module, path("linked.so"));
  std::vector<tarvos_procedure> opened;
  for (const std::string& name :
       {std::string(MODULE_FILE_DEFAULT_F), module, std::string(MODULE_FILE_NONDEFAULT_F), path("linked.so"), module}) {
    tarvos_procedure procedure = nullptr;
    ASSERT_EQ(tarvos_module_open(name.c_str(), &procedure), TARVOS_OK) << tarvos_last_error();
    opened.push_back(procedure);
  }
  EXPECT_NE(opened[0], opened[1]);
  EXPECT_NE(opened[0], opened[2]);
  EXPECT_NE(opened[1], opened[2]);
  EXPECT_EQ(opened[3], opened[1]);
  EXPECT_EQ(opened[4], opened[1]);

  // The deduction module's procedure is the one that runs a loan.
  tarvos_world* world = nullptr;
  ASSERT_EQ(tarvos_world_new(1, &world), TARVOS_OK);
  ASSERT_EQ(tarvos_bind_world(world), TARVOS_OK);
  host_session::world_rows(world);
  host_session::fill_loan(24);
  ASSERT_EQ(tarvos_call(opened[1]), TARVOS_OK) << tarvos_last_error();
  EXPECT_EQ(host_session::drained_rows().size(), 2u);
  tarvos_bind_world(nullptr);
  tarvos_world_free(world);
}

}  // namespace
