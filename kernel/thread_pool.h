// ThreadPool: a fixed set of threads that run one job at a time, each
// thread its own share, and wait blocked in between. Starting threads per
// sweep costs more than the sweep on small corpora (every exiting thread
// releases its stack, a TLB flush on every core), so the threads persist.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kernel {

class ThreadPool {
 public:
  // Starts the threads; when one cannot be started, those already running
  // are stopped and joined and the error (std::system_error) is thrown.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }
  // Runs job(i) for every i in [0, size()), job(i) on thread i, and returns
  // when all have finished. When jobs throw, every job still runs to its
  // end and the exception of the lowest-numbered thread that threw is
  // rethrown here; the pool stays usable.
  void run(const std::function<void(int)>& job);

 private:
  void loop(int index);
  void stop();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  std::vector<std::exception_ptr> errors_;  // per thread, of the current job
  unsigned long generation_ = 0;
  int remaining_ = 0;
  bool stop_ = false;
};

}  // namespace kernel
