// flock() waited for on a POSIX system whose signal handlers interrupt
// blocking calls.
#include "door/posix/flock_wait.h"

#include <sys/file.h>

#include <cerrno>

#include "door/errors.h"
#include "door/posix/file_paths.h"
#include "door/posix/monotonic.h"
#include "door/posix/signals.h"
#include "door/posix/trace.h"

namespace vel {

void lock_waiting(int fd, int operation, const std::string& path) {
  // Traced, the lock is tried first without waiting, so that a wait shows
  // with its length; untraced, the one blocking call is all.
  const bool traced = tracing();
  const std::string_view kind = (operation & LOCK_SH) != 0 ? " (shared)" : " (exclusive)";
  if (traced) {
    if (::flock(fd, operation | LOCK_NB) == 0) {
      trace(trace_topic::lock, "lock ", path, kind, ": locked");
      return;
    }
    if (errno == EWOULDBLOCK) trace(trace_topic::lock, "lock ", path, kind, ": held by another process, waiting");
  }
  const std::int64_t since = traced ? monotonic_milliseconds() : 0;
  for (;;) {
    if (::flock(fd, operation) == 0) {
      if (traced) trace(trace_topic::lock, "lock ", path, kind, ": locked after ", monotonic_milliseconds() - since, " ms");
      return;
    }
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
