// flock() waited for on a POSIX system whose signal handlers interrupt
// blocking calls.
#include "door/posix/flock_wait.h"

#include <sys/file.h>

#include <cerrno>

#include "door/errors.h"
#include "door/posix/file_paths.h"
#include "door/posix/signals.h"

namespace vel {

void lock_waiting(int fd, int operation, const std::string& path) {
  for (;;) {
    if (::flock(fd, operation) == 0) return;
    if (errno != EINTR) throw_file_error("cannot lock", path);
    if (hangup_signalled() || terminate_signalled())
      throw run_time_error("stopped by a signal while waiting for " + full_path(path) + ", which another process keeps locked");
  }
}

exclusive_lock::exclusive_lock(int descriptor, const std::string& path) : fd(descriptor) {
  lock_waiting(fd, LOCK_EX, path);
}

exclusive_lock::~exclusive_lock() { ::flock(fd, LOCK_UN); }

}  // namespace vel
