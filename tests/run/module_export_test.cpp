// The deduction module's ELF interface: TARVOS in version node F, and
// nothing else of the module's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string module_path = std::string(TARVOS_BUILD_DIR) + "/libtarvos.so";

std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(ModuleExport, DynamicSymbolTableHoldsOnlyTarvosAtF) {
  std::istringstream lines(command_output("nm -D --defined-only " + module_path));
  std::vector<std::string> names;
  for (std::string address, kind, name; lines >> address >> kind >> name;) {
    // The version node itself shows as an absolute symbol named F.
    if (kind == "A" && name == "F") continue;
    names.push_back(kind + " " + name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"T TARVOS@@F"});
}

TEST(ModuleExport, HostFindsTarvosByVersionAndByPlainName) {
  void* h = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_NE(dlvsym(h, "TARVOS", "F"), nullptr);
  EXPECT_EQ(dlvsym(h, "TARVOS", "G"), nullptr);
  EXPECT_NE(dlsym(h, "TARVOS"), nullptr);
  EXPECT_EQ(dlsym(h, "_Z21installment_due_checkR12WorkingState"), nullptr);
  dlclose(h);
}

}  // namespace
