#include "host/process/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace host {

namespace {

// The CPUs the cpu.max file `file` allows, or none for no quota.
std::optional<std::uint64_t> quota_cpus(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string quota;
  std::uint64_t period = 0;
  if (!(in >> quota >> period) || quota == "max" || period == 0) return std::nullopt;
  if (quota.empty() || quota.find_first_not_of("0123456789") != std::string::npos || quota.size() > 18)
    return std::nullopt;
  const std::uint64_t microseconds = std::stoull(quota);
  return std::max<std::uint64_t>(1, (microseconds + period - 1) / period);
}

// The path of this process's cgroup v2 ("0::PATH" in /proc/self/cgroup),
// relative to the hierarchy's root; none when it has none or its cgroup lies
// outside the hierarchy this process sees.
std::optional<std::filesystem::path> own_cgroup(const std::filesystem::path& root) {
  std::ifstream in(root / "proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::filesystem::path path = std::filesystem::path(line.substr(3)).relative_path().lexically_normal();
    if (!path.empty() && *path.begin() == "..") return std::nullopt;
    return path;
  }
  return std::nullopt;
}

}  // namespace

unsigned affinity_cpus() {
  // A set of CPU_SETSIZE CPUs is refused (EINVAL) on a machine of more;
  // the set grows until the kernel's mask fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int got = sched_getaffinity(0, size, set);
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return std::max(1, count);
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned usable_cpus(const std::filesystem::path& root, unsigned affinity) {
  std::uint64_t cpus = std::max(1u, affinity);
  const auto cgroup = own_cgroup(root);
  if (!cgroup) return static_cast<unsigned>(cpus);
  // From the process's cgroup up to the hierarchy's root, each one's quota.
  std::filesystem::path level = root / "sys/fs/cgroup" / *cgroup;
  for (std::filesystem::path rest = *cgroup;; rest = rest.parent_path(), level = level.parent_path()) {
    if (const auto allowed = quota_cpus(level / "cpu.max")) cpus = std::min(cpus, *allowed);
    if (rest.empty()) break;
  }
  return static_cast<unsigned>(cpus);
}

unsigned usable_cpus() { return usable_cpus("/", affinity_cpus()); }

}  // namespace host
