// The pool that shares a frame's points over the processor's cores: every
// job runs exactly once, the caller waits for all of them, runs of any size
// follow one another, and each thread projects into buffers of its own.
#include "model/compute_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "model/projection.h"

TEST(ComputeThreads, EveryJobRunsOnceAndTheCallerWaitsForAll) {
  // Runs of every size one after the other, larger and smaller than the
  // pool, and none at all.
  for (int count : {0, 1, 2, 5, 3, 17, 1, 64, 4}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    bqComputeInParallel(count, [&](int k) {
      // Slow enough that an early return would leave jobs unfinished.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      runs[k].fetch_add(1);
    });
    for (int k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << "job " << k;
  }
}

TEST(ComputeThreads, JobsShareOutOverSeveralThreadsWithTheirOwnBuffers) {
  if (bqComputeThreads() < 1) GTEST_SKIP() << "a single processor: every job runs on the caller";
  std::mutex m;
  std::set<std::thread::id> threads;
  std::set<const float*> stacks;
  const int pool = bqComputeThreads();
  // Each job holds its thread until as many jobs as the pool has threads
  // have started: they must be on as many threads.
  std::atomic<int> started{0};
  bqComputeInParallel(pool + 2, [&](int) {
    started.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (started.load() < pool && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(m);
    threads.insert(std::this_thread::get_id());
    stacks.insert(bqPROJSTACK);
  });
  EXPECT_GE(int(threads.size()), pool);
  EXPECT_EQ(stacks.size(), threads.size()) << "threads share a projection buffer";
}

TEST(ComputeThreads, TheCallerTakesTheJobsLeftWhileThePoolsThreadsAreHeld) {
  // The first job each thread of the pool starts holds it until every
  // other job has ended: those are left to the caller (and to any thread
  // of the pool that took none), which must not sit waiting on a held job
  // while jobs wait to be taken. A caller that did would leave them to the
  // held threads and never see them end; the held jobs give up after a
  // while, so that such a fault fails rather than hangs.
  const int pool = bqComputeThreads();
  if (pool < 1) GTEST_SKIP() << "a single processor: every job runs on the caller";
  const int count = 4 * (pool + 1);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex m;
  std::set<std::thread::id> held;
  std::atomic<int> freeEnded{0}, heldJobs{0}, gaveUp{0};
  bqComputeInParallel(count, [&](int) {
    bool hold = false;
    if (std::this_thread::get_id() != caller) {
      std::lock_guard<std::mutex> lock(m);
      hold = held.insert(std::this_thread::get_id()).second;
    }
    if (!hold) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      freeEnded.fetch_add(1);
      return;
    }
    heldJobs.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (freeEnded.load() + heldJobs.load() < count) {
      if (std::chrono::steady_clock::now() > until) {
        gaveUp.fetch_add(1);
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(gaveUp.load(), 0) << "jobs were left while the pool's threads were held";
  EXPECT_EQ(freeEnded.load() + heldJobs.load(), count);
}

TEST(ComputeThreads, ResultsAreHandedOverInOrderOnTheCallingThread) {
  // The first jobs are the slowest: later ones end first, yet each result
  // is handed over in turn, on the caller's thread, once its job has ended.
  const int count = 12;
  std::vector<std::atomic<int>> ended(count);
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool onCaller = true, afterItsJob = true;
  bqComputeInOrder(
      count,
      [&](int k) {
        std::this_thread::sleep_for(std::chrono::microseconds(k < 3 ? 3000 : 100));
        ended[k].store(1);
      },
      [&](int k) {
        order.push_back(k);
        onCaller = onCaller && std::this_thread::get_id() == caller;
        afterItsJob = afterItsJob && ended[k].load() == 1;
      });
  std::vector<int> expected(count);
  for (int k = 0; k < count; ++k) expected[k] = k;
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(onCaller);
  EXPECT_TRUE(afterItsJob);
  for (int k = 0; k < count; ++k) EXPECT_EQ(ended[k].load(), 1);
}
