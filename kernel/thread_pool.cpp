/*
 * Workers sleep on start_ until run publishes a job and a new generation_; each calls the job with
 * its index, stores its exception and counts down remaining_, and the last one wakes run. mutex_
 * guards this shared state. Calls to run must not overlap, as they share one job_ and one
 * remaining_.
 */
#include "kernel/thread_pool.h"

#include <utility>

namespace kernel {

ThreadPool::ThreadPool(int threads) {
  errors_.resize(threads > 0 ? threads : 0);
  try {
    threads_.reserve(errors_.size());
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { loop(i); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // would terminate the program.
    stop();
    throw;
  }
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void ThreadPool::run(const std::function<void(int)>& job) {
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    remaining_ = size();
    ++generation_;
    start_.notify_all();
    done_.wait(lock, [this] { return remaining_ == 0; });
    job_ = nullptr;
    for (auto& e : errors_) {
      if (e && !error) error = e;
      e = nullptr;
    }
  }
  if (error) std::rethrow_exception(error);
}

void ThreadPool::loop(int index) {
  // Starting from 0 lets a thread that first gets here after run has published generation 1 still
  // take that job.
  unsigned long seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
    }
    std::exception_ptr error;
    try {
      (*job)(index);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Moved, not copied: the worker then holds no reference to the
    // exception after the lock, so the caller alone releases it.
    errors_[index] = std::move(error);
    if (--remaining_ == 0) done_.notify_one();
  }
}

}  // namespace kernel
