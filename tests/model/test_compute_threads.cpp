// The pool that shares a frame's points over the processor's cores: every
// job runs exactly once, the caller waits for all of them, runs of any size
// follow one another, and each thread projects into buffers of its own.
#include "model/compute_threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "model/projection.h"
#include "tests/support/test_env.h"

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

TEST(ComputeThreads, TheCallerTakesJobsWhileThePoolsThreadsAreBusy) {
  // Every job the pool's threads take holds its thread until the caller has
  // run two jobs itself: with one job more than the pool has threads, and
  // one more again, the caller must go on taking jobs rather than wait for
  // one that a held thread runs. A caller that waits leaves the held jobs
  // to give up after their time, and fewer than two on its own thread.
  const int pool = bqComputeThreads();
  const std::thread::id caller = std::this_thread::get_id();
  for (int extra : {2, 3, 9}) {
    SCOPED_TRACE(extra);
    std::atomic<int> onCaller{0}, gaveUp{0};
    std::vector<std::atomic<int>> runs(pool + extra);
    bqComputeInParallel(pool + extra, [&](int k) {
      runs[k].fetch_add(1);
      if (std::this_thread::get_id() == caller) {
        onCaller.fetch_add(1);
        return;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (onCaller.load() < 2) {
        if (std::chrono::steady_clock::now() >= until) {
          gaveUp.fetch_add(1);
          return;
        }
        std::this_thread::yield();
      }
    });
    EXPECT_EQ(gaveUp.load(), 0);
    EXPECT_GE(onCaller.load(), 2);
    for (int k = 0; k < pool + extra; ++k) EXPECT_EQ(runs[k].load(), 1) << "job " << k;
  }
}

TEST(ComputeThreads, AJobThatAsksForARunHasItsJobsRunInOrderOnItsOwnThread) {
  // A one-off build made in parts may be asked for from a job: the pool is
  // busy with the outer run, so the inner jobs run there, in order, once
  // each; the outer run goes on and ends whole. Ordered runs alike, each
  // result handed over after its job.
  for (bool ordered : {false, true}) {
    SCOPED_TRACE(ordered);
    const int outer = 2 * bqComputeThreads() + 3, inner = 5;
    std::vector<std::atomic<int>> outerRuns(outer);
    std::atomic<int> wrong{0};
    bqComputeInParallel(outer, [&](int k) {
      const std::thread::id self = std::this_thread::get_id();
      std::vector<int> order, handed;
      auto job = [&](int j) {
        if (std::this_thread::get_id() != self) wrong.fetch_add(1);
        order.push_back(j);
      };
      if (ordered)
        bqComputeInOrder(inner, job, [&](int j) {
          if (std::this_thread::get_id() != self || int(order.size()) != j + 1) wrong.fetch_add(1);
          handed.push_back(j);
        });
      else
        bqComputeInParallel(inner, job);
      const std::vector<int> expected = {0, 1, 2, 3, 4};
      if (order != expected || (ordered && handed != expected)) wrong.fetch_add(1);
      outerRuns[k].fetch_add(1);
    });
    EXPECT_EQ(wrong.load(), 0);
    for (int k = 0; k < outer; ++k) EXPECT_EQ(outerRuns[k].load(), 1) << "job " << k;
  }
}

TEST(ComputeThreads, RunsAskedFromTwoThreadsAtOnceEachRunEveryJobOnce) {
  // A thread of its own (not one of the pool's) may ask for a run while
  // the caller's run holds the pool: a one-off build made in parts, that a
  // helper thread found missing. Both runs, ordered or not, must see every
  // one of their jobs run once, each result handed over after its job.
  constexpr int kRuns = 300, kJobs = 13;
  std::atomic<int> wrong{0};
  auto runs = [&wrong](bool ordered) {
    for (int r = 0; r < kRuns; ++r) {
      std::vector<std::atomic<int>> ran(kJobs);
      int handed = 0;
      auto job = [&ran](int k) { ran[k].fetch_add(1); };
      if (ordered)
        bqComputeInOrder(kJobs, job, [&](int k) { handed += ran[k].load() == 1 && handed == k ? 1 : 0; });
      else
        bqComputeInParallel(kJobs, job);
      for (int k = 0; k < kJobs; ++k)
        if (ran[k].load() != 1) wrong.fetch_add(1);
      if (ordered && handed != kJobs) wrong.fetch_add(1);
    }
  };
  std::thread other(runs, true);
  runs(false);
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}

// In a process of its own whose address space is nearly full, so that no
// thread of the pool can get its stack: every job of a run (ordered or not)
// must still run once, on the caller.
void runWithoutRoomForThreads() {
  if (!bq_test::leaveAddressSpace(1 << 20)) _exit(2);
  const int count = 17;
  int runs[count] = {}, handed = 0;
  bqComputeInParallel(count, [&](int k) { runs[k]++; });
  bqComputeInOrder(count, [&](int k) { runs[k]++; }, [&](int k) { handed += runs[k] == 2; });
  for (int k = 0; k < count; ++k)
    if (runs[k] != 2) _exit(5);
  if (handed != count) _exit(6);
  fprintf(stderr, "jobs: ok\n");
  fflush(stderr);
  _exit(0);
}

TEST(ComputeThreadsDeathTest, WithoutRoomForItsThreadsThePoolLeavesEveryJobToTheCaller) {
  if (bqComputeThreads() < 1) GTEST_SKIP() << "a single processor: the pool has no threads to start";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWithoutRoomForThreads(), testing::ExitedWithCode(0), "jobs: ok");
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
