// Parallel jobs: each job runs once, the ones on threads of their own with
// every signal blocked (the door's hang-up and terminate handling stays on
// its main thread), and no thread outlives the call, also when a job
// throws.
#include "door/posix/parallel_jobs.h"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vel {
namespace {

TEST(ParallelJobs, EachJobRunsOnceItsOwnThreadsWithEverySignalBlocked) {
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{7}}) {
    struct seen {
      int runs = 0;
      bool on_caller = false, hangup_blocked = false, term_blocked = false, child_blocked = false;
    };
    std::vector<seen> jobs(count);  // each job writes its own
    const std::thread::id caller = std::this_thread::get_id();
    run_parallel_jobs(count, [&](std::size_t i) {
      ++jobs[i].runs;
      jobs[i].on_caller = std::this_thread::get_id() == caller;
      sigset_t mask;
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      jobs[i].hangup_blocked = sigismember(&mask, SIGHUP) == 1;
      jobs[i].term_blocked = sigismember(&mask, SIGTERM) == 1;
      jobs[i].child_blocked = sigismember(&mask, SIGCHLD) == 1;
    });
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("job " + std::to_string(i) + " of " + std::to_string(count));
      EXPECT_EQ(jobs[i].runs, 1);
      EXPECT_EQ(jobs[i].on_caller, i == 0);
      EXPECT_EQ(jobs[i].hangup_blocked, i != 0);
      EXPECT_EQ(jobs[i].term_blocked, i != 0);
      EXPECT_EQ(jobs[i].child_blocked, i != 0);
    }
    // The calling thread's own mask is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGHUP), 0);
  }
}

// Whether the job that throws ran on the calling thread (0) or on a thread
// of its own (2), it is thrown on once the others have ended.
TEST(ParallelJobs, AJobThatThrowsIsThrownOnAfterEveryOtherEnded) {
  for (const std::size_t thrower : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(thrower);
    std::atomic<int> ended{0};
    EXPECT_THROW(run_parallel_jobs(4,
                                   [&](std::size_t i) {
                                     if (i == thrower) throw std::runtime_error("job");
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     ++ended;
                                   }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
  }
}

TEST(ParallelJobs, ProcessorsAvailableAreThoseThisProcessMayUse) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(processors_available(), static_cast<std::size_t>(CPU_COUNT(&saved)));
  // Held to one processor, the process may use one.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::size_t held = processors_available();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(held, 1u);
}

}  // namespace
}  // namespace vel
