/*
 * Loads the deduction module before anything else, then describes it from the descriptor it was
 * loaded through. The link under /proc gives the file, that file's name gives the release, and the
 * bytes read through the same descriptor give the hash.
 */
#include "host/module_loader/loaded_module_file.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <regex>

#include "outside/host_api/module_file.h"

namespace host {

namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The SHA-256 of every byte of `descriptor`, read from its start; "" when
// they cannot be read.
std::string sha256_of(int descriptor) {
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return "";
  char buffer[65536];
  for (off_t at = 0;;) {
    // pread takes its offset from `at` and leaves the descriptor's own position alone, so the hash
    // starts at byte 0 wherever that position is.
    const ssize_t read = pread(descriptor, buffer, sizeof buffer, at);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return "";
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(read)) != 1) return "";
    at += read;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return "";
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  // High half first: the byte 0xa7 becomes "a7", and the 32 bytes of a SHA-256 make 64 characters.
  for (unsigned int i = 0; i < size; ++i) text += {hex[digest[i] >> 4], hex[digest[i] & 0xf]};
  return text;
}

}  // namespace

std::string module_release_of(const std::string& file) {
  static const std::regex named_by_release(R"(libtarvos\.so\.([0-9]+(\.[0-9]+)*))");
  std::smatch release;
  // Kept in a variable because `release` holds iterators into it, which release[1].str() still
  // reads after the match.
  const std::string name = std::filesystem::path(file).filename().string();
  return std::regex_match(name, release, named_by_release) ? release[1].str() : "";
}

LoadedModuleFile loaded_deduction_module_file() {
  const int descriptor = outside::loaded_module_descriptor(load_deduction_module());
  LoadedModuleFile loaded;
  loaded.path = deduction_module_path();
  std::error_code ec;
  // The file the descriptor was opened on, wherever its path leads now.
  const std::filesystem::path opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ec);
  // When the link cannot be read, as with a negative descriptor, the path is resolved as it stands
  // now.
  loaded.file = ec ? std::filesystem::weakly_canonical(loaded.path, ec).string() : opened.string();
  loaded.release = module_release_of(loaded.file);
  loaded.sha256 = descriptor < 0 ? "" : sha256_of(descriptor);
  return loaded;
}

}  // namespace host
