// Blocking until input may have arrived: poll() on the caller line, the
// console and the signal self-pipe, with a timeout. No loop spins.
#pragma once

namespace vel {

// Waits at most timeout_ms for one of the descriptors (either may be -1)
// or a signal. Returns true when something is readable.
bool wait_readable(int line_fd, int console_fd, int timeout_ms);

}  // namespace vel
