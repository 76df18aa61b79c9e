// How many CPUs this process may use: the CPUs of its affinity mask (what
// taskset or a cpuset leaves it), fewer when the cgroup v2 CPU quota of its
// cgroup, or of a cgroup above it, allows fewer (what a container limited
// by a CPU quota gets).  The default number of worker threads.
#pragma once

#include <filesystem>

namespace host {

// The CPUs of this process's affinity mask; the machine's count when the
// mask cannot be read.  At least 1.
unsigned affinity_cpus();

// The fewer of `affinity` and the CPUs the cgroup v2 quota allows, read
// under `root` (the file-system root: "/", or a tree of the same shape):
// the process's cgroup from ROOT/proc/self/cgroup, then the cpu.max of
// that cgroup and of each one above it in ROOT/sys/fs/cgroup.  "max P" is
// no quota; "Q P", Q microseconds of CPU time every P, allows ceil(Q/P)
// CPUs.  A missing or unreadable file is no quota.  At least 1.
unsigned usable_cpus(const std::filesystem::path& root, unsigned affinity);

// usable_cpus("/", affinity_cpus()).
unsigned usable_cpus();

}  // namespace host
