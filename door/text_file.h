// DOS text files: reading lines (CR LF, lone LF or lone CR; ^Z ends the
// file), writing with CR LF, appending whole lines in one write, replacing a
// file atomically, and finding a DOS-named file whatever its letter case.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "door/posix/unique_fd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel {

// Reads a DOS text file line by line from large blocks. A last line without
// a line end counts; bytes are kept as they are. Lines longer than
// max_line_length are cut there (the rest of the line is skipped), so a
// hostile file cannot make the reader allocate without bound.
class dos_text_reader {
 public:
  static constexpr std::size_t max_line_length = 64 * 1024;

  dos_text_reader() = default;
  // Opens the file; throws run_time_error when it cannot be opened.
  explicit dos_text_reader(const std::string& path);
  ~dos_text_reader();
  dos_text_reader(dos_text_reader&& other) noexcept;
  dos_text_reader& operator=(dos_text_reader&& other) noexcept;
  dos_text_reader(const dos_text_reader&) = delete;
  dos_text_reader& operator=(const dos_text_reader&) = delete;

  bool is_open() const { return fd_ >= 0; }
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
  // Takes the next n lines when all of them lie whole in the buffer, without
  // reading the file: true, with the views (valid until the next read) in
  // lines. Otherwise false, and nothing is taken: read them one by one.
  bool take_buffered_lines(std::string_view* lines, std::size_t n);
  void close();

  // ---- Hand-over to a scan that reads the file's blocks itself ----
  // (The user database scan searches whole blocks for a caller's numbers.)
  struct rest_of_file {
    std::string_view buffered;  // taken from the file, not yet handed out; starts at a line start
    int fd = -1;                // stands right after them; the reader still owns it
  };
  // The rest of the file from the next line on: the buffered bytes, then
  // what the descriptor reads; {"", -1} when the reader has found that no
  // line is left. The reader
  // hands out no further line afterwards; the view lives as long as it.
  rest_of_file hand_over_rest() {
    // Nothing taken from the file yet: it is not read here.
    const bool untouched = start_ == end_ && !skip_lf_ && !stopped_ && !eof_ && fd_ >= 0;
    if (!untouched && at_end()) return {};
    rest_of_file rest{{buffer_.data() + start_, end_ - start_}, fd_};
    start_ = end_;
    stopped_ = true;
    return rest;
  }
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
  bool take_buffered_lines_one_by_one(std::string_view* lines, std::size_t n);
  std::string_view read_line_view_slow();
  bool fill();
  bool at_end_slow();
  void end_line_at_terminator();
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;       // no more bytes from the file
  bool stopped_ = false;   // ^Z seen
  bool skip_lf_ = false;   // last line ended in CR: a following LF belongs to it
  std::string line_;
};

// All lines of a DOS text file. Throws run_time_error when it cannot be read.
std::vector<std::string> read_dos_lines(const std::string& path);
// The first count lines of a DOS text file; false when it ends before them.
// Throws run_time_error when it cannot be read.
bool read_first_dos_lines(const std::string& path, std::size_t count, std::vector<std::string>& lines);

// The lines joined with CR LF after each.
std::string dos_text(const std::vector<std::string>& lines);

// Appends the bytes with one write() under O_APPEND (the file is created
// with mode 0644 when missing), so that nodes sharing the file never
// interleave or tear each other's lines. With durable, fsync follows.
// Throws run_time_error on failure (a short write included).
void append_text(const std::string& path, std::string_view bytes, bool durable = false);
// Appends each line with CR LF, all in the same single write.
void append_lines(const std::string& path, const std::vector<std::string>& lines, bool durable = false);

// Writes the bytes to a temporary file (the given name, or path + a name of
// this process), fsyncs it and renames it over path: the old file stays
// whole until the new one is. Throws run_time_error on failure, leaving the
// old file as it was.
void replace_file(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                  const std::string& temporary = {});

// A temporary file created beside path: in the same directory, under a name
// no other process can guess ("<path>.tmp-XXXXXX"), exclusively and without
// following a planted link. The caller renames or links it into place, or
// removes it.
struct temporary_file {
  unique_fd fd;
  std::string path;
};
// Throws run_time_error when it cannot be created.
temporary_file create_temporary_beside(const std::string& path, unsigned mode);

// Creates or truncates the file and writes the bytes (one write).
void write_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// The path of an existing file: the path itself when it exists, otherwise a
// file in the same directory whose name matches the last component without
// regard to letter case; the path unchanged when neither exists.
std::string find_dos_file(const std::string& path);

// True when a regular file (not a directory) exists at path.
bool regular_file_exists(const std::string& path);
// True when anything exists at path.
bool path_exists(const std::string& path);
// Deletes the file; false when it could not be deleted.
bool delete_file(const std::string& path);

// path joined with name by "/" (nothing added when dir is empty).
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace vel
