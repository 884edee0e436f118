// Blocking until input may have arrived: poll() on the caller line, the
// console and the signal self-pipe, with a timeout. No loop spins.
#pragma once

namespace vel {

// Waits at most timeout_ms for one of the descriptors (any may be -1) to
// be readable, console_write_fd to take output, or a signal. Returns true
// when one of them is ready.
bool wait_readable(int line_fd, int console_fd, int timeout_ms, int console_write_fd = -1);

}  // namespace vel
