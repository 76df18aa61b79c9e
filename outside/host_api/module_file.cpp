// tarvos_module_open: whether a file is a deduction module a host can load,
// checked on the file before dlopen runs any of its code, and its TARVOS@F.
// The tarvos command loads its module through this function too, so the
// check has one home and the command and any other host refuse alike.
//
// The module's interface to its host is TARVOS@F and the outside library it
// links, whose record buffers, queue and thread binding both sides share.
// The outside library's SONAME names that interface's version, so a module
// fits when it is a shared object for this machine that links exactly this
// library's SONAME (TARVOS_OUTSIDE_SONAME) and defines TARVOS, a global
// function, in its version definition F.  A module built against another
// interface, or by a build whose outside library had no SONAME, names
// another file there and is refused before it is loaded.
//
// The file is opened once and checked on that descriptor: the dynamic
// loader opens the descriptor itself (/proc/self/fd/N), so the file checked
// is the file loaded even when its path is replaced in between.  The
// descriptor of every module loaded stays open for the process, as the
// module stays loaded: the loader knows a module by the name it was opened
// under, and a name /proc/self/fd/N given to another file would bind the
// module loaded before.
#include "outside/host_api/module_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "outside/host_api/api_error.h"
#include "outside/runtime/file_kind.h"
#include "tarvos/tarvos.h"

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw outside::ApiError(TARVOS_ERROR_MODULE, "the deduction module " + path + " cannot be used: " + why);
}

// A descriptor closed when it goes out of scope, unless it is released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// An ELF file read through a descriptor its caller keeps open.
class ElfFile {
 public:
  ElfFile(int fd, const std::string& path) : path_(path) {
    if (elf_version(EV_CURRENT) == EV_NONE) fail("libelf is out of date");
    elf_ = elf_begin(fd, ELF_C_READ, nullptr);
    if (elf_ != nullptr && elf_kind(elf_) != ELF_K_ELF) {
      // No destructor runs for a constructor that throws.
      elf_end(elf_);
      elf_ = nullptr;
    }
    if (elf_ == nullptr) fail("it is not an ELF file");
  }
  ~ElfFile() {
    if (elf_ != nullptr) elf_end(elf_);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  [[noreturn]] void fail(const std::string& why) const { refuse(path_, why); }

  GElf_Ehdr header() const {
    GElf_Ehdr h;
    if (gelf_getehdr(elf_, &h) == nullptr) fail(elf_errmsg(-1));
    return h;
  }

  // The libraries its dynamic section names as needed.
  std::vector<std::string> needed() const {
    std::vector<std::string> names;
    Elf_Scn* scn = section(SHT_DYNAMIC);
    GElf_Shdr shdr;
    Elf_Data* data = scn == nullptr ? nullptr : elf_getdata(scn, nullptr);
    if (data == nullptr || gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_entsize == 0) return names;
    for (std::size_t i = 0; i < shdr.sh_size / shdr.sh_entsize; ++i) {
      GElf_Dyn dyn;
      if (gelf_getdyn(data, static_cast<int>(i), &dyn) == nullptr) break;
      if (dyn.d_tag != DT_NEEDED) continue;
      const char* name = elf_strptr(elf_, shdr.sh_link, dyn.d_un.d_val);
      if (name != nullptr) names.emplace_back(name);
    }
    return names;
  }

  // Why its dynamic symbols hold no TARVOS@F that dlvsym(handle, "TARVOS",
  // "F") binds and the host may call: empty when one of them is that.  The
  // version F may be the symbol's default (TARVOS@@F) or not (TARVOS@F);
  // dlvsym binds both.  A TARVOS without a version is refused although
  // dlvsym binds it in a file that versions nothing: it is not TARVOS@F.
  std::string tarvos_problem() const {
    Elf_Scn* scn = section(SHT_DYNSYM);
    GElf_Shdr shdr;
    Elf_Data* symbols = scn == nullptr ? nullptr : elf_getdata(scn, nullptr);
    if (symbols == nullptr || gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_entsize == 0)
      return "it does not export TARVOS";
    std::string problem = "it does not export TARVOS";
    for (std::size_t i = 0; i < shdr.sh_size / shdr.sh_entsize; ++i) {
      GElf_Sym sym;
      if (gelf_getsym(symbols, static_cast<int>(i), &sym) == nullptr) break;
      const char* name = elf_strptr(elf_, shdr.sh_link, sym.st_name);
      if (name == nullptr || std::strcmp(name, "TARVOS") != 0) continue;
      problem = symbol_problem(sym, i);
      if (problem.empty()) return problem;
    }
    return problem;
  }

 private:
  Elf_Scn* section(GElf_Word type) const {
    for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn != nullptr; scn = elf_nextscn(elf_, scn)) {
      GElf_Shdr shdr;
      if (gelf_getshdr(scn, &shdr) != nullptr && shdr.sh_type == type) return scn;
    }
    return nullptr;
  }

  std::string symbol_problem(const GElf_Sym& sym, std::size_t index) const {
    if (sym.st_shndx == SHN_UNDEF) return "it imports TARVOS rather than defining it";
    if (GELF_ST_TYPE(sym.st_info) != STT_FUNC) return "its TARVOS is not a function";
    if (GELF_ST_BIND(sym.st_info) != STB_GLOBAL) return "its TARVOS is not a global symbol";
    const std::string version = version_of(index);
    if (version == "F") return "";
    if (version.empty()) return "it exports TARVOS without a version, not TARVOS@F";
    return "it exports TARVOS@" + version + ", not TARVOS@F";
  }

  // The name of the version definition dynamic symbol `index` is in (its
  // index in .gnu.version, hidden or not, into .gnu.version_d); empty when
  // the file versions nothing, the symbol is in no definition of its own or
  // the definition's hash does not fit its name.
  std::string version_of(std::size_t index) const {
    Elf_Scn* versym_scn = section(SHT_GNU_versym);
    Elf_Scn* verdef_scn = section(SHT_GNU_verdef);
    Elf_Data* versym = versym_scn == nullptr ? nullptr : elf_getdata(versym_scn, nullptr);
    Elf_Data* verdef = verdef_scn == nullptr ? nullptr : elf_getdata(verdef_scn, nullptr);
    GElf_Versym v;
    GElf_Shdr verdef_shdr;
    if (versym == nullptr || verdef == nullptr || gelf_getversym(versym, static_cast<int>(index), &v) == nullptr ||
        gelf_getshdr(verdef_scn, &verdef_shdr) == nullptr)
      return "";
    const GElf_Versym ndx = v & 0x7fff;  // without the hidden bit
    int offset = 0;
    // sh_info counts the definitions; it bounds the walk of a broken chain.
    for (GElf_Word n = 0; n < verdef_shdr.sh_info; ++n) {
      GElf_Verdef def;
      if (gelf_getverdef(verdef, offset, &def) == nullptr) break;
      GElf_Verdaux aux;
      if (def.vd_ndx == ndx && (def.vd_flags & VER_FLG_BASE) == 0 &&
          gelf_getverdaux(verdef, offset + static_cast<int>(def.vd_aux), &aux) != nullptr) {
        // dlvsym matches the definition by its hash as well as its name.
        const char* name = elf_strptr(elf_, verdef_shdr.sh_link, aux.vda_name);
        return name == nullptr || def.vd_hash != elf_hash(name) ? "" : name;
      }
      if (def.vd_next == 0) break;
      offset += static_cast<int>(def.vd_next);
    }
    return "";
  }

  std::string path_;
  Elf* elf_ = nullptr;
};

bool is_outside_library(const std::string& name) { return name.rfind("libtarvos_outside.so", 0) == 0; }

// The ELF header of this library as the dynamic loader mapped it (its first
// segment begins with it): the class and machine of this process, read
// without a descriptor, so that a host at its descriptor limit hears about
// the module it named.
const ElfW(Ehdr) & host_header() {
  Dl_info self{};
  dladdr(reinterpret_cast<const void*>(&is_outside_library), &self);
  return *static_cast<const ElfW(Ehdr)*>(self.dli_fbase);
}

void check_module_interface(int fd, const std::string& path) {
  ElfFile module(fd, path);
  const GElf_Ehdr header = module.header();
  if (header.e_type != ET_DYN) module.fail("it is not a shared object");
  const ElfW(Ehdr)& host = host_header();
  if (header.e_machine != host.e_machine || header.e_ident[EI_CLASS] != host.e_ident[EI_CLASS])
    module.fail("it is built for another machine");
  const std::string expected = TARVOS_OUTSIDE_SONAME;
  std::string linked;
  bool links_expected = false;
  for (const std::string& name : module.needed()) {
    if (name == expected) links_expected = true;
    if (is_outside_library(name)) linked = name;
  }
  if (linked.empty()) module.fail("it does not link " + expected);
  if (!links_expected) module.fail("it is built against " + linked + ", and this tarvos hosts " + expected);
  const std::string problem = module.tarvos_problem();
  if (!problem.empty()) module.fail(problem);
}

// A module loaded: its file's identity, the descriptor it was loaded from
// and its TARVOS@F.
struct LoadedModule {
  dev_t device;
  ino_t inode;
  int descriptor;
  tarvos_procedure procedure;
};

// Every module loaded (a host loads one or a few), under its lock.
std::mutex loaded_lock;
std::vector<LoadedModule> loaded_modules;

tarvos_procedure open_module(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) refuse(path, std::strerror(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) refuse(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    refuse(path, std::string("it is ") + outside::kind_of_special_file(st.st_mode) + ", not a regular file");
  std::lock_guard<std::mutex> hold(loaded_lock);
  for (const LoadedModule& loaded : loaded_modules)
    if (loaded.device == st.st_dev && loaded.inode == st.st_ino) return loaded.procedure;
  check_module_interface(fd.get(), path);
  // Through the descriptor, $ORIGIN in the module's RUNPATH names
  // /proc/self/fd; the one library it needs beyond the system's is the
  // outside library, which this process has loaded already under its SONAME.
  const std::string descriptor_path = "/proc/self/fd/" + std::to_string(long{fd.get()});
  void* handle = dlopen(descriptor_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    throw outside::ApiError(TARVOS_ERROR_MODULE, "cannot load the deduction module " + path + ": " + dlerror());
  void* symbol = dlvsym(handle, "TARVOS", "F");
  if (symbol == nullptr)
    throw outside::ApiError(TARVOS_ERROR_MODULE, "the deduction module " + path + " does not export TARVOS@F");
  tarvos_procedure procedure = nullptr;
  static_assert(sizeof procedure == sizeof symbol);
  std::memcpy(&procedure, &symbol, sizeof procedure);
  loaded_modules.push_back({st.st_dev, st.st_ino, fd.release(), procedure});
  return procedure;
}

}  // namespace

int outside::loaded_module_descriptor(tarvos_procedure procedure) {
  std::lock_guard<std::mutex> hold(loaded_lock);
  for (const LoadedModule& loaded : loaded_modules)
    if (loaded.procedure == procedure) return loaded.descriptor;
  return -1;
}

extern "C" tarvos_status tarvos_module_open(const char* path, tarvos_procedure* out) {
  return outside::guarded([&] {
    const std::string name = outside::required_text(path, "the module path");
    if (out == nullptr) throw outside::ApiError(TARVOS_ERROR_ARGUMENT, "the place for TARVOS@F is NULL");
    *out = open_module(name);
  });
}
