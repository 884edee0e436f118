// The one loop that writes bytes to a descriptor: on until all of them have
// gone, the descriptor would block, or it fails; and the write of a whole
// text to a file. Header-only, so that
// VELMODE, which links nothing of the door, writes with it too.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace vel {

enum class write_outcome {
  all_written,
  would_block,  // a non-blocking descriptor takes no more for now
  failed,       // errno says why; ENOSPC for a write that took nothing
};

// Writes bytes from offset `sent` on and moves `sent` past what went.
// An interrupted write is retried.
inline write_outcome write_from(int fd, std::string_view bytes, std::size_t& sent) {
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return write_outcome::would_block;
    if (n == 0) errno = ENOSPC;
    return write_outcome::failed;
  }
  return write_outcome::all_written;
}

// Writes every byte to a blocking descriptor: false, with errno set, when
// the file takes no more.
inline bool write_whole(int fd, std::string_view bytes) {
  std::size_t sent = 0;
  return write_from(fd, bytes, sent) == write_outcome::all_written;
}

}  // namespace vel
