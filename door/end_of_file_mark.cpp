// The end-of-file mark looked for with pread(), leaving the file's offset
// where it is.
#include "door/end_of_file_mark.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "door/posix/file_paths.h"

namespace vel {
namespace {

// What readers never see and a DOS tool leaves after its end-of-file mark.
bool unseen_filler(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == end_of_file_mark; }

bool ends_a_line(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::size_t read_at(int fd, char* into, std::size_t n, off_t offset, const std::string& path) {
  std::size_t got = 0;
  // pread() may deliver less than asked, so each round continues at offset + got. A count below n
  // therefore means the end of the file was reached.
  while (got < n) {
    const ssize_t r = ::pread(fd, into + got, n - got, offset + static_cast<off_t>(got));
    // A signal that interrupts the read before any byte arrived is no failure; the same piece is
    // asked for again.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw_file_error("cannot read", path);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

readers_end find_readers_end(int fd, off_t size, const std::string& path, off_t from_byte) {
  readers_end end;
  end.at = size;
  std::vector<char> block(64 * 1024);
  char before = '\n';  // the byte before the block: a line end at the start
  if (from_byte > size) from_byte = 0;
  // The byte before from_byte decides ends_line if the mark, or the end, comes right there. When
  // it cannot be had, the scan starts over at byte 0.
  if (from_byte > 0 && read_at(fd, &before, 1, from_byte - 1, path) != 1) {
    from_byte = 0;
    before = '\n';
  }
  bool marked = false;
  for (off_t offset = from_byte; offset < size;) {
    const std::size_t n = read_at(fd, block.data(), block.size(), offset, path);
    if (n == 0) break;
    std::size_t from = 0;
    if (!marked) {
      const void* mark = std::memchr(block.data(), end_of_file_mark, n);
      if (!mark) {
        // Kept across blocks, since the mark may be the first byte of the next one.
        before = block[n - 1];
        offset += static_cast<off_t>(n);
        continue;
      }
      marked = true;
      from = static_cast<std::size_t>(static_cast<const char*>(mark) - block.data());
      end.at = offset + static_cast<off_t>(from);
      // With "ab", CR, LF, ^Z, the mark is at index 4, so at is 4 and before becomes the LF. At
      // index 0 the byte carried over stands.
      if (from > 0) before = block[from - 1];
    }
    // Starts on the mark itself, which counts as filler; later blocks are checked from their first
    // byte.
    for (std::size_t i = from; i < n; ++i) {
      if (!unseen_filler(block[i])) {
        end.text_after = true;
        end.ends_line = ends_a_line(before);
        return end;
      }
    }
    offset += static_cast<off_t>(n);
  }
  end.ends_line = ends_a_line(before);
  return end;
}

std::string text_after_mark(const std::string& what, const std::string& path, off_t mark, const char* because) {
  return what + " " + full_path(path) + ": text follows the end-of-file mark (^Z) at byte " +
         std::to_string(static_cast<long long>(mark)) + ", " + because + " (remove the mark, or the text after it)";
}

}  // namespace vel
