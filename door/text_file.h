// DOS text files: reading lines (CR LF, lone LF or lone CR; ^Z ends the
// file), and lines made into text with CR LF. A file is opened only when it
// is a regular one (door/regular_files.h); appends are in
// door/text_append.h, files written whole in door/whole_file.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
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

// The offset of the first CR, LF or ^Z in [begin, begin + n), or n: the one
// finder of DOS line ends. Sixteen bytes at a time (eight without SSE2): a
// block with no byte below 27 holds none of them.
inline std::size_t find_dos_line_end(const char* begin, std::size_t n) {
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

class file_window;

// How far a reading of a file to where its readers stop went: its first
// `bytes` bytes hold no end-of-file mark (^Z). The file is the one of that
// device and inode number; nothing is known when `known` is false.
struct unmarked_extent {
  bool known = false;
  std::uint64_t device = 0, inode = 0;
  std::uint64_t bytes = 0;
};

// Reads a DOS text file line by line from large blocks. A last line without
// a line end counts; bytes are kept as they are. Lines longer than
// max_line_length are cut there (the rest of the line is skipped), so a
// hostile file cannot make the reader allocate without bound.
class dos_text_reader {
 public:
  static constexpr std::size_t max_line_length = 64 * 1024;

  dos_text_reader();
  // Opens the file; throws run_time_error when it cannot be opened or is
  // not a regular file.
  explicit dos_text_reader(const std::string& path, const read_options& options = {});
  // Reads an open regular file from its current offset; path names it in
  // messages.
  dos_text_reader(unique_fd fd, const std::string& path);
  // Reads a regular file just opened, from its start, to at most
  // byte_limit bytes (read_options::byte_limit); an empty fd is a missing
  // file (a run_time_error).
  dos_text_reader(unique_fd fd, const std::string& path, std::uint64_t byte_limit);
  ~dos_text_reader();
  dos_text_reader(dos_text_reader&&) noexcept;
  dos_text_reader& operator=(dos_text_reader&&) noexcept;

  // True when no further line can be read (end of file, or ^Z reached).
  bool at_end() {
    if (start_ < end_ && !skip_lf_ && !stopped_ && data_[start_] != 26) return false;
    return at_end_slow();
  }
  // The next line without its line end; "" at the end. Throws
  // run_time_error on a read error.
  std::string read_line();
  // The same without copying: the view stays valid until the next call.
  std::string_view read_line_view() {
    // The common case inline: a whole line that lies in the buffer.
    if (start_ < end_ && !skip_lf_ && !stopped_) {
      const char* begin = data_ + start_;
      std::size_t available = end_ - start_;
      std::size_t i = find_dos_line_end(begin, available);
      if (i < available && begin[i] != 26 && i <= max_line_length) {
        start_ += i + 1;
        if (begin[i] == '\r') {
          if (start_ < end_) {
            if (data_[start_] == '\n') ++start_;
          } else {
            skip_lf_ = true;
          }
        }
        return {begin, i};
      }
    }
    return read_line_view_slow();
  }
  // Lets the file go; no further line is handed out.
  void close();
  // The same, handing the open file over (at whatever offset the reading
  // left it).
  unique_fd release();
  // True once a line longer than max_line_length was handed out cut.
  bool cut_lines() const { return cut_; }

  // ---- For a scan that searches the bytes itself (the user database) ----
  // From the next block on, the file up to its present size is read in
  // place through a mapping, `window` bytes at a time (a power of two and a
  // multiple of the page size) at offsets that are multiples of it, not
  // copied by read() into the buffer. What lies beyond (a file that grew
  // meanwhile) and a file the system does not map are read as before. Not
  // for a reader with read_options.
  void read_in_place(std::size_t window);
  // After at_end() returned false: the bytes held from the next line on,
  // and how many bytes before them may be read as well; valid until the
  // reader is next used.
  struct held_bytes {
    const char* data = nullptr;
    std::size_t size = 0, before = 0;
  };
  held_bytes held() const { return {data_ + start_, end_ - start_, start_}; }
  // The next line starts n bytes on: n is within the held bytes, at the
  // start of a line, and not just after a CR.
  void pass(std::size_t n) { start_ += n; }
  // Where the next line starts in the file (after at_end() returned false).
  std::uint64_t next_line_offset() const { return next_read_offset_ - (end_ - start_); }
  // True when another process cut the file short under a mapped window
  // that was read: bytes handed out since may not be the file's.
  bool cut_short() const;
  // Reads from offset (the start of a line) again, by read() from now on.
  void read_again_from(std::uint64_t offset);
  // After at_end() returned true: the file up to where this reading
  // stopped (its end, or its first ^Z), which holds no ^Z.
  unmarked_extent extent_read() const;
  // The file's size when the reading in place began (0 when it did not).
  std::uint64_t size_read_in_place() const { return window_ ? mapped_end_ : 0; }
  // The file's size now (0 when it cannot be told).
  std::uint64_t file_size() const;
  // Up to n bytes of the file from offset, read beside the reading (by
  // pread(), from any thread): fewer only at its end. A read error is a
  // run_time_error naming the file.
  std::size_t read_beside(char* into, std::size_t n, std::uint64_t offset) const;
  // The next line is the one at offset, a line start at or after the next
  // line's (past a CR's LF): the bytes before it are passed over unread.
  void pass_to(std::uint64_t offset);
  // ---- end of the in-place reading ----

 private:
  std::string_view read_line_view_slow();
  bool fill();
  void make_buffer(std::size_t size);
  bool map_next_window();
  bool window_cut() const;
  bool at_end_slow();
  void end_line_at_terminator();
  void lock_or_unlock(int operation);
  unique_fd fd_;
  std::string path_;
  read_options options_;
  std::uint64_t taken_ = 0;             // bytes read from the file so far
  std::uint64_t next_read_offset_ = 0;  // where the bytes after the held ones are in the file
  std::unique_ptr<char[]> storage_;     // the buffer's memory, made at the first read
  char* buffer_ = nullptr;              // the buffer: capacity_ bytes, page-aligned
  std::size_t capacity_ = 0;
  const char* data_ = nullptr;          // the bytes held: the buffer, or a mapped window
  std::size_t start_ = 0, end_ = 0;
  std::unique_ptr<file_window> window_;  // reading in place
  std::uint64_t mapped_end_ = 0;         // the file's size when that began
  bool cut_short_ = false;
  bool eof_ = false;       // no more bytes from the file
  bool stopped_ = false;   // ^Z seen
  bool skip_lf_ = false;   // last line ended in CR: a following LF belongs to it
  bool cut_ = false;       // a line was cut at max_line_length
  bool locked_ = false;    // the shared lock is held (only for a read)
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
// The same from a file just opened by open_regular_file (path names it),
// read to at most byte_limit bytes.
bool read_first_dos_lines(unique_fd fd, const std::string& path, std::size_t count, std::vector<std::string>& lines,
                          std::uint64_t byte_limit);

// The lines joined with CR LF after each.
std::string dos_text(const std::vector<std::string>& lines);

}  // namespace vel
