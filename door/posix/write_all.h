// The one loop that writes bytes to a descriptor: on until all of them have
// gone, the descriptor would block, or it fails.
#pragma once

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
write_outcome write_from(int fd, std::string_view bytes, std::size_t& sent);

}  // namespace vel
