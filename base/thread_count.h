// Thread counts: the default (the CPUs this process may run on, within its
// cgroup's CPU quota) and the most that a run may ask for.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace base {

// The most worker threads a run may ask for: far beyond any machine's
// cores, it stops a typing slip from starting millions of threads.
constexpr int kMaxThreads = 4096;

// The CPUs that a quota of `quota` microseconds per `period` microseconds
// amounts to, rounded up (a quota of 1.5 CPUs keeps two threads busy);
// none when either is not positive.
inline std::optional<int> quota_cpus(double quota, double period) {
  if (!(quota > 0) || !(period > 0)) return std::nullopt;
  const double cpus = std::ceil(quota / period);
  return cpus >= kMaxThreads ? kMaxThreads : std::max(1, static_cast<int>(cpus));
}

// The CPU quota of the cgroup file system mounted at `root` (normally
// /sys/fs/cgroup), in CPUs: cgroup v2's cpu.max ("max 100000" or
// "150000 100000"), else cgroup v1's cpu/cpu.cfs_quota_us and
// cpu/cpu.cfs_period_us (a quota of -1: none). None without a quota or
// when neither can be read.
inline std::optional<int> cgroup_cpu_limit(const std::string& root) {
  std::ifstream v2(root + "/cpu.max");
  std::string quota;
  double period = 0;
  if (v2 >> quota >> period) {
    if (quota == "max") return std::nullopt;
    std::istringstream q(quota);
    double value = 0;
    return q >> value ? quota_cpus(value, period) : std::nullopt;
  }
  for (const char* dir : {"/cpu/", "/cpu,cpuacct/", "/cpuacct,cpu/"}) {
    std::ifstream q(root + dir + "cpu.cfs_quota_us"), p(root + dir + "cpu.cfs_period_us");
    double value = 0;
    if (q >> value && p >> period) return quota_cpus(value, period);
  }
  return std::nullopt;
}

// The CPUs in this process's CPU set (taskset, cpuset); none when it cannot
// be read.
inline std::optional<int> affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  const int n = CPU_COUNT(&set);
  return n > 0 ? std::optional<int>(n) : std::nullopt;
}

// The default thread count: the CPUs of the CPU set (else the machine's
// hardware threads), at most the cgroup's CPU quota, at least 1.
inline int default_threads() {
  int n = 0;
  if (std::optional<int> cpus = affinity_cpus()) n = *cpus;
  else n = static_cast<int>(std::thread::hardware_concurrency());
  if (std::optional<int> limit = cgroup_cpu_limit("/sys/fs/cgroup")) n = std::min(n, *limit);
  return std::clamp(n, 1, kMaxThreads);
}

}  // namespace base
