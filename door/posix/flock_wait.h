// Waiting for a file's flock(): a wait that only a signal to end cuts
// short, and the exclusive lock held for a scope.
#pragma once

#include <string>

namespace vel {

// Waits for flock(fd, operation). A hang-up or terminate signal ends the
// wait (the handlers do not restart the call), since only a process that
// keeps the file locked for good could make it last. Either way out, and a
// failed call, is a run_time_error naming path.
void lock_waiting(int fd, int operation, const std::string& path);

// Holds flock(LOCK_EX) on fd for a scope, waiting for it as lock_waiting.
struct exclusive_lock {
  int fd;
  exclusive_lock(int descriptor, const std::string& path);
  ~exclusive_lock();
  exclusive_lock(const exclusive_lock&) = delete;
  exclusive_lock& operator=(const exclusive_lock&) = delete;
};

}  // namespace vel
