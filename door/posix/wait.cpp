// Blocking in poll() until input may have arrived.
#include "door/posix/wait.h"

#include <poll.h>

#include "door/posix/signals.h"

namespace vel {

// Packs the descriptors that are not negative into one poll() set and tells only that something is
// ready, not which.
bool wait_readable(int line_fd, int console_fd, int timeout_ms, int console_write_fd) {
  pollfd fds[4];
  int n = 0;
  if (line_fd >= 0) fds[n++] = {line_fd, POLLIN, 0};
  if (console_fd >= 0) fds[n++] = {console_fd, POLLIN, 0};
  if (console_write_fd >= 0) fds[n++] = {console_write_fd, POLLOUT, 0};
  int wake = signal_wake_fd();
  if (wake >= 0) fds[n++] = {wake, POLLIN, 0};
  int r = ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
  // A timeout (0) and an interrupted or failed poll() (-1) both give false.
  return r > 0;
}

}  // namespace vel
