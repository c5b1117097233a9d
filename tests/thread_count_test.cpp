// The default thread count: the CPU set and the cgroup CPU quota (v2's
// cpu.max, v1's cfs quota and period) bound it.
#include "base/thread_count.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Parent directories are made first because the v1 files sit one level below the root; the
// temporary stream closes at the end of its statement, so the text is written out before the limit
// is read.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The expected count is quota over period, rounded up: 150000 / 100000 = 1.5 gives 2, and 20000 /
// 100000 = 0.2 gives 1. The joint v1 case has a period of 10000, so 50000 gives 5 only if the
// period file is read.
TEST(ThreadCount, CgroupQuotaInCpus) {
  const struct {
    const char* name;
    const char* file;  // below the cgroup root; "" for none
    const char* text;
    const char* file2;
    const char* text2;
    int cpus;  // 0: no limit
  } cases[] = {
      {"v2_max", "cpu.max", "max 100000\n", "", "", 0},
      {"v2_two", "cpu.max", "200000 100000\n", "", "", 2},
      {"v2_rounds_up", "cpu.max", "150000 100000\n", "", "", 2},
      {"v2_below_one", "cpu.max", "20000 100000\n", "", "", 1},
      {"v2_garbage", "cpu.max", "lots 100000\n", "", "", 0},
      {"v1_quota", "cpu/cpu.cfs_quota_us", "300000\n", "cpu/cpu.cfs_period_us", "100000\n", 3},
      {"v1_none", "cpu/cpu.cfs_quota_us", "-1\n", "cpu/cpu.cfs_period_us", "100000\n", 0},
      {"v1_joint", "cpu,cpuacct/cpu.cfs_quota_us", "50000\n", "cpu,cpuacct/cpu.cfs_period_us", "10000\n",
       5},
      {"v1_no_period", "cpu/cpu.cfs_quota_us", "300000\n", "", "", 0},
      {"nothing", "", "", "", "", 0},
  };
  // The process id keeps test processes running at the same time out of each other's trees.
  const fs::path base = fs::temp_directory_path() / ("thread_count_test_" + std::to_string(getpid()));
  for (const auto& c : cases) {
    const fs::path root = base / c.name;
    fs::create_directories(root);
    if (*c.file) put(root / c.file, c.text);
    if (*c.file2) put(root / c.file2, c.text2);
    const std::optional<int> got = base::cgroup_cpu_limit(root.string());
    // An absent limit counts as 0 here, so a returned 0 would pass as no limit too.
    EXPECT_EQ(got.value_or(0), c.cpus) << c.name;
  }
  fs::remove_all(base);
}

TEST(ThreadCount, DefaultIsTheCpuSet) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "one CPU: no smaller set to run on";
  // The first CPU of the set alone: one thread.
  cpu_set_t one;
  CPU_ZERO(&one);
  // CPU 0 may be outside the allowed set, so the loop looks for the lowest member.
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &saved)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int in_one = base::default_threads();
  // The saved set is restored before the result is checked, so a wrong count does not leave this
  // thread pinned to one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(in_one, 1);
  // An upper bound only, since a cgroup quota on the test machine can lower the default further.
  EXPECT_LE(base::default_threads(), CPU_COUNT(&saved));
}

}  // namespace
