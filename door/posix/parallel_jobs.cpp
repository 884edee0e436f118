// Parallel jobs on POSIX threads, every signal blocked in them: a hang-up,
// terminate or child signal is always taken by the thread that waits for
// the caller.
#include "door/posix/parallel_jobs.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <exception>
#include <thread>
#include <vector>

namespace vel {

void run_parallel_jobs(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  // What each job threw, wherever it ran; the first is thrown on here once
  // every thread has ended.
  std::vector<std::exception_ptr> failures(count);
  const auto run = [&job, &failures](std::size_t i) {
    try {
      job(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(count - 1);
  } catch (...) {
    // No room to keep threads: every job here, one after the other.
  }
  {
    // A thread starts with the signal mask of the thread that makes it.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (std::size_t i = 1; i < count && threads.size() < threads.capacity(); ++i) {
      try {
        threads.emplace_back([&run, i] { run(i); });
      } catch (...) {
        break;  // this job and the ones after it are run here
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  // Every thread is waited for, whatever a job run here does.
  for (std::size_t i = 0; i < count; ++i)
    if (i == 0 || i > threads.size()) run(i);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

std::size_t processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace vel
