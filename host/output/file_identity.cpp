/*
 * Reduces a path to a device, an inode and, for a missing file, a name, so that two paths can be
 * compared before either is written. Existing files are looked up by stat, which follows links
 * itself; resolved_target() serves the missing ones, where stat has nothing to report.
 */
#include "host/output/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/output/staged_file.h"

namespace host {

std::string resolved_target(const std::string& path) {
  std::string target = path;
  for (int step = 0; step < 40; ++step) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) break;
    const std::filesystem::path points_at = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    // A link /a/l pointing at ../b/x gives /a/../b/x; the dots are left in.
    target =
        points_at.is_absolute() ? points_at.string() : (std::filesystem::path(folder_of(target)) / points_at).string();
  }
  return target;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  // Comparing `exists` keeps a folder apart from a missing file in it, as both carry the folder's
  // device and inode.
  return known && other.known && exists == other.exists && device == other.device && inode == other.inode &&
         name == other.name;
}

namespace {

FileIdentity existing(const struct stat& file) {
  FileIdentity identity;
  identity.known = identity.exists = true;
  identity.device = file.st_dev;
  identity.inode = file.st_ino;
  return identity;
}

}  // namespace

FileIdentity identity_of(const std::string& path) {
  FileIdentity identity;
  struct stat file {};
  if (::stat(path.c_str(), &file) == 0) return existing(file);
  const std::string target = resolved_target(path);
  struct stat folder {};
  // stat failed on the path, so its folder stands in for it.
  if (::stat(folder_of(target).c_str(), &folder) != 0) return identity;
  identity.known = true;
  identity.device = folder.st_dev;
  identity.inode = folder.st_ino;
  identity.name = std::filesystem::path(target).filename().string();
  return identity;
}

FileIdentity output_identity(const std::string& path) {
  if (path != "-") return identity_of(path);
  struct stat file {};
  return ::fstat(STDOUT_FILENO, &file) == 0 ? existing(file) : FileIdentity{};
}

}  // namespace host
