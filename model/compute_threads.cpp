#include "model/compute_threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/thread_state.h"
#include "model/cover_culling.h"
#include "model/gl_compute.h"
#include "model/projection.h"

namespace {

// Set while a run holds the pool, which serves one run at a time. A run
// asked for meanwhile has its jobs run in order on the thread that asks:
// a job of the run itself (a one-off build made in parts, that a job found
// missing), or a thread of its own, as a helper thread that finds such a
// build missing. Every job runs while its run holds the pool: the run ends
// only once each of the pool's threads has left it.
std::atomic<bool> poolHeld{false};

// Takes the pool for a run; false when another thread's run holds it.
bool holdPool() { return !poolHeld.exchange(true); }

struct PoolHold {
  ~PoolHold() { poolHeld.store(false); }
};

// Jobs are taken in order of their number, by the pool's threads and by the
// caller: until none is left, or, when it hands results over in turn, while
// it waits for one not yet taken. The pool wakes every thread
// for each run and waits until each has seen it through: no thread can then
// still be taking jobs of a run that the caller has left, whose job may be
// gone.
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

  void run(int count, const std::function<void(int)>& job, const std::function<void(int)>* then) {
    grow(std::min(count, bqComputeThreads()));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      count_ = count;
      next_.store(0);
      ended_.assign(count, 0);
      finished_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    if (then) {
      for (int k = 0; k < count; ++k) {
        waitFor(k);
        (*then)(k);
      }
    } else {
      // Nothing to hand over in turn: the caller takes jobs as long as any
      // is left, rather than wait on one that a thread of the pool took
      // while later ones still wait to be taken.
      while (takeOne(job, count)) {
      }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    jobEnded_.wait(lock, [this] { return finished_ == int(threads_.size()); });
    job_ = nullptr;
  }

 private:
  void grow(int wanted) {
    while (int(threads_.size()) < wanted) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A new thread waits for the next run, not the last one. One that
      // cannot be started (no memory left for its stack) is done without:
      // the caller takes every job the pool's threads leave.
      try {
        threads_.emplace_back([this, seen = generation_] { serve(seen); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  // Takes the next job, if any is left; false when none is.
  bool takeOne(const std::function<void(int)>& job, int count) {
    const int k = next_.fetch_add(1);
    if (k >= count) return false;
    job(k);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_[k] = 1;
    jobEnded_.notify_all();
    return true;
  }

  // Returns once job k has ended, taking jobs up to it while none has.
  void waitFor(int k) {
    while (next_.load() <= k && takeOne(*job_, count_)) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    jobEnded_.wait(lock, [&] { return ended_[k] != 0; });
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
      while (takeOne(*job, count)) {
      }
      lock.lock();
      ++finished_;
      jobEnded_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, jobEnded_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  std::vector<char> ended_;
  int finished_ = 0;
  unsigned long generation_ = 0;
  bool stopping_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

namespace {

// The cores this process may run on: a process pinned to two cores of
// eight (as a test machine may pin it) gets no more threads than two.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return int(std::thread::hardware_concurrency());
}

}  // namespace

int bqComputeThreads() {
  if (!kBqComputeThreadsAllowed) return 0;
  static const int cores = usableCores();
  return std::clamp(cores - 1, 0, kMostComputeThreads);
}

void bqComputeInParallel(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (count == 1 || !holdPool()) {
    for (int k = 0; k < count; ++k) job(k);
    return;
  }
  const PoolHold hold;
  pool().run(count, job, nullptr);
}

void bqComputeInOrder(int count, const std::function<void(int)>& job, const std::function<void(int)>& then) {
  if (count <= 0) return;
  if (count == 1 || !holdPool()) {
    for (int k = 0; k < count; ++k) {
      job(k);
      then(k);
    }
    return;
  }
  const PoolHold hold;
  pool().run(count, job, &then);
}
