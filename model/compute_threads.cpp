#include "model/compute_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/cover_culling.h"
#include "model/gl_compute.h"
#include "model/projection.h"

namespace {

// The pool wakes every thread for each run, and waits until each has seen
// it through: no thread can then still be taking jobs of a run that the
// caller has left, whose job may be gone.
class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(int count, const std::function<void(int)>& job) {
    grow(std::min(count - 1, bqComputeThreads()));
    if (threads_.empty()) {
      for (int k = 0; k < count; ++k) job(k);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      count_ = count;
      next_.store(0);
      finished_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    takeJobs(job, count);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_ == int(threads_.size()); });
    job_ = nullptr;
  }

 private:
  void grow(int wanted) {
    while (int(threads_.size()) < wanted) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A new thread waits for the next run, not the last one.
      threads_.emplace_back([this, seen = generation_] { serve(seen); });
    }
  }

  void takeJobs(const std::function<void(int)>& job, int count) {
    for (int k = next_.fetch_add(1); k < count; k = next_.fetch_add(1)) job(k);
  }

  void serve(unsigned long seen) {
    bqOwnProjectionBuffers();
    glOwnComputingBuffers();
    glOwnCoverBuffers();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      const std::function<void(int)>* job = job_;
      const int count = count_;
      lock.unlock();
      takeJobs(*job, count);
      lock.lock();
      if (++finished_ == int(threads_.size())) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int finished_ = 0;
  unsigned long generation_ = 0;
  bool stopping_ = false;
};

}  // namespace

int bqComputeThreads() {
  const int cores = int(std::thread::hardware_concurrency());
  return std::max(cores - 1, 0);
}

void bqComputeInParallel(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (count == 1) {
    job(0);
    return;
  }
  static Pool pool;
  pool.run(count, job);
}
