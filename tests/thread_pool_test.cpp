#include "kernel/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ThreadPool, EveryIndexRunsOncePerJob) {
  kernel::ThreadPool pool(4);
  std::vector<int> runs(4, 0);
  for (int job = 0; job < 50; ++job) pool.run([&](int i) { ++runs[i]; });
  EXPECT_EQ(runs, std::vector<int>(4, 50));
}

// A worker's exception comes back to the caller after every worker has
// finished; the lowest-numbered thread's exception wins, and the pool runs
// the next job as before.
TEST(ThreadPool, RethrowsAWorkersExceptionAfterTheJoin) {
  kernel::ThreadPool pool(4);
  std::atomic<int> finished{0};
  try {
    pool.run([&](int i) {
      if (i == 3) throw std::runtime_error("from 3");
      if (i == 1) throw std::runtime_error("from 1");
      ++finished;
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "from 1");
  }
  EXPECT_EQ(finished.load(), 2);
  std::atomic<int> after{0};
  pool.run([&](int) { ++after; });
  EXPECT_EQ(after.load(), 4);
}

TEST(ThreadPool, EmptyPoolRunsNothing) {
  kernel::ThreadPool pool(0);
  bool ran = false;
  pool.run([&](int) { ran = true; });
  EXPECT_FALSE(ran);
}

}  // namespace
