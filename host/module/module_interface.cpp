/*
 * Decides from a module's ELF data, without running its code, whether this host can load it.
 * ElfFile opens the file through libelf and turns failures into one form of exception;
 * check_module_interface() then compares type, machine and needed libraries. It returns on the
 * first exact match of the outside library's name and throws otherwise.
 */
#include "host/module/module_interface.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace host {

namespace {

class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : path_(path) {
    // libelf requires this version handshake before its other calls.
    if (elf_version(EV_CURRENT) == EV_NONE) fail("libelf is out of date");
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    elf_ = elf_begin(fd_, ELF_C_READ, nullptr);
    if (elf_ == nullptr || elf_kind(elf_) != ELF_K_ELF) fail("it is not an ELF file");
  }
  ~ElfFile() {
    if (elf_ != nullptr) elf_end(elf_);
    if (fd_ >= 0) close(fd_);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  // It never returns, so code after a failed test can rely on what was tested.
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("the deduction module " + path_ + " cannot be used: " + why);
  }

  GElf_Ehdr header() const {
    GElf_Ehdr h;
    if (gelf_getehdr(elf_, &h) == nullptr) fail(elf_errmsg(-1));
    return h;
  }

  // The libraries its dynamic section names as needed.
  std::vector<std::string> needed() const {
    std::vector<std::string> names;
    for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn != nullptr; scn = elf_nextscn(elf_, scn)) {
      GElf_Shdr shdr;
      if (gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != SHT_DYNAMIC) continue;
      Elf_Data* data = elf_getdata(scn, nullptr);
      if (data == nullptr || shdr.sh_entsize == 0) continue;
      // The entry count is the section size over the entry size, hence the zero test above.
      for (std::size_t i = 0; i < shdr.sh_size / shdr.sh_entsize; ++i) {
        GElf_Dyn dyn;
        if (gelf_getdyn(data, static_cast<int>(i), &dyn) == nullptr) break;
        if (dyn.d_tag != DT_NEEDED) continue;
        // A needed entry holds an offset, not text; the section's link field names the string
        // table it points into.
        const char* name = elf_strptr(elf_, shdr.sh_link, dyn.d_un.d_val);
        if (name != nullptr) names.emplace_back(name);
      }
    }
    return names;
  }

 private:
  std::string path_;
  int fd_ = -1;
  Elf* elf_ = nullptr;
};

// The machine this host runs on, from its own executable.
GElf_Half host_machine() {
  // Reading the running executable gives the value to compare without a table of architectures.
  ElfFile self("/proc/self/exe");
  return self.header().e_machine;
}

// Matching the prefix alone recognises the outside library under any version suffix, which serves
// the message and does not admit the module.
bool is_outside_library(const std::string& name) { return name.rfind("libtarvos_outside.so", 0) == 0; }

}  // namespace

void check_module_interface(const std::string& path) {
  ElfFile module(path);
  const GElf_Ehdr header = module.header();
  if (header.e_type != ET_DYN) module.fail("it is not a shared object");
  if (header.e_machine != host_machine()) module.fail("it is built for another machine");
  const std::string expected = TARVOS_OUTSIDE_SONAME;
  std::string linked;
  for (const std::string& name : module.needed()) {
    if (name == expected) return;
    // A near match is only remembered, as a later entry may still be the exact name; it lets the
    // last message tell a wrong version from a missing link.
    if (is_outside_library(name)) linked = name;
  }
  if (linked.empty()) module.fail("it does not link " + expected);
  module.fail("it is built against " + linked + ", and this tarvos hosts " + expected);
}

}  // namespace host
