// Jobs run at once on threads of their own, for work that a single
// processor would make the caller wait for (the look through a large user
// database). The signals the door handles stay with its main thread.
#pragma once

#include <cstddef>
#include <functional>

namespace vel {

// Runs job(0) .. job(count - 1), each on a thread of its own (job 0 on the
// calling one), and returns when all have ended. A thread that cannot be
// made leaves its job, and the later ones, to the calling thread. A job
// that throws, on whichever thread, is thrown on (the first of them) once
// every thread has ended.
void run_parallel_jobs(std::size_t count, const std::function<void(std::size_t)>& job);

// How many processors this process may run on (at least 1).
std::size_t processors_available();

}  // namespace vel
