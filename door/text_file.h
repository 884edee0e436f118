// DOS text files: reading lines (CR LF, lone LF or lone CR; ^Z ends the
// file), and lines made into text with CR LF. A file is opened only when it
// is a regular one (door/regular_files.h); appends are in
// door/text_append.h, files written whole in door/whole_file.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "door/posix/unique_fd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel {

// How a dos_text_reader reads its file.
struct read_options {
  // Takes flock(LOCK_SH) around each read from the file, so that a writer
  // who holds it exclusively (an append, a rewrite) is never seen half done;
  // the lock is never held between reads, so a reader that waits for the
  // caller holds up nobody.
  bool shared_lock = false;
  // The reader treats the file as ending after this many bytes.
  std::uint64_t byte_limit = std::numeric_limits<std::uint64_t>::max();
};

// Reads a DOS text file line by line from large blocks. A last line without
// a line end counts; bytes are kept as they are. Lines longer than
// max_line_length are cut there (the rest of the line is skipped), so a
// hostile file cannot make the reader allocate without bound.
class dos_text_reader {
 public:
  static constexpr std::size_t max_line_length = 64 * 1024;

  dos_text_reader() = default;
  // Opens the file; throws run_time_error when it cannot be opened or is
  // not a regular file.
  explicit dos_text_reader(const std::string& path, const read_options& options = {});
  // Reads an open regular file from its current offset; path names it in
  // messages.
  dos_text_reader(unique_fd fd, const std::string& path);

  // True when no further line can be read (end of file, or ^Z reached).
  bool at_end() {
    if (start_ < end_ && !skip_lf_ && !stopped_ && buffer_[start_] != 26) return false;
    return at_end_slow();
  }
  // The next line without its line end; "" at the end. Throws
  // run_time_error on a read error.
  std::string read_line();
  // The same without copying: the view stays valid until the next call.
  std::string_view read_line_view() {
    // The common case inline: a whole line that lies in the buffer.
    if (start_ < end_ && !skip_lf_ && !stopped_) {
      const char* begin = buffer_.data() + start_;
      std::size_t available = end_ - start_;
      std::size_t i = find_line_end(begin, available);
      if (i < available && begin[i] != 26 && i <= max_line_length) {
        start_ += i + 1;
        if (begin[i] == '\r') {
          if (start_ < end_) {
            if (buffer_[start_] == '\n') ++start_;
          } else {
            skip_lf_ = true;
          }
        }
        return {begin, i};
      }
    }
    return read_line_view_slow();
  }
  void close();
  // True once a line longer than max_line_length was handed out cut.
  bool cut_lines() const { return cut_; }

  // ---- Hand-over to a scan that reads the file's blocks itself ----
  // (The user database scan searches whole blocks for a caller's numbers.)
  struct rest_of_file {
    std::string_view buffered;  // taken from the file, not yet handed out; starts at a line start
    int fd = -1;                // stands right after them; the reader still owns it
    std::uint64_t offset = 0;   // where fd stands in the file
    std::string_view path;      // the file's name in messages
  };
  // The rest of the file from the next line on: the buffered bytes, then
  // what the descriptor reads (with read_some); no bytes and fd -1 when the
  // reader has found that no line is left. The reader hands out no further
  // line afterwards; the views live as long as it.
  rest_of_file hand_over_rest();
  // ---- end of the hand-over ----

 private:
  // The offset of the first CR, LF or ^Z in [begin, begin + n), or n.
  // Sixteen bytes at a time (eight without SSE2): a block with no byte
  // below 27 holds none of them.
  static std::size_t find_line_end(const char* begin, std::size_t n) {
    std::size_t i = 0;
    for (;;) {
#if defined(__SSE2__)
      const __m128i limit = _mm_set1_epi8(26);
      while (i + 16 <= n) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
        // Unsigned bytes <= 26: min(byte, 26) == byte.
        unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
        if (low) {
          i += static_cast<std::size_t>(__builtin_ctz(low));
          break;
        }
        i += 16;
      }
      const std::size_t block = 16;
#else
      constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, begin + i, 8);
        std::uint64_t below = (word - ones * 27) & ~word & highs;
        if (below) {
          i += static_cast<std::size_t>(__builtin_ctzll(below)) / 8;
          break;
        }
        i += 8;
      }
      const std::size_t block = 8;
#endif
      for (; i < n; ++i) {
        char c = begin[i];
        if (c == '\r' || c == '\n' || c == 26) return i;
        if (static_cast<unsigned char>(c) >= 27 && i + block <= n) break;  // back to whole blocks
      }
      if (i >= n) return n;
    }
  }
  std::string_view read_line_view_slow();
  bool fill();
  bool at_end_slow();
  void end_line_at_terminator();
  void lock_or_unlock(int operation);
  unique_fd fd_;
  std::string path_;
  read_options options_;
  std::uint64_t taken_ = 0;  // bytes read from the file so far
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;       // no more bytes from the file
  bool stopped_ = false;   // ^Z seen
  bool skip_lf_ = false;   // last line ended in CR: a following LF belongs to it
  bool cut_ = false;       // a line was cut at max_line_length
  std::string line_;
};

// Reads at most n bytes of the file open on fd into `into` (a read that a
// signal interrupts is made again): the count read, 0 at the file's end. A
// failure is a run_time_error naming the file (path) and the reason.
std::size_t read_some(int fd, char* into, std::size_t n, const std::string& path);

// All lines of a DOS text file. Throws run_time_error when it cannot be read.
std::vector<std::string> read_dos_lines(const std::string& path, const read_options& options = {});
// The first count lines of a DOS text file; false when it ends before them.
// Throws run_time_error when it cannot be read.
bool read_first_dos_lines(const std::string& path, std::size_t count, std::vector<std::string>& lines,
                          const read_options& options = {});

// The lines joined with CR LF after each.
std::string dos_text(const std::vector<std::string>& lines);

}  // namespace vel
