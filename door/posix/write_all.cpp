// The one loop that writes bytes to a descriptor.
#include "door/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace vel {

// Keeps its progress in `sent` alone, so after would_block the same call resumes: 4 of 10 bytes
// taken leaves 6 to go.
write_outcome write_from(int fd, std::string_view bytes, std::size_t& sent) {
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return write_outcome::would_block;
    // A write() that returns 0 sets no errno, so callers would read a stale one.
    if (n == 0) errno = ENOSPC;
    return write_outcome::failed;
  }
  return write_outcome::all_written;
}

}  // namespace vel
