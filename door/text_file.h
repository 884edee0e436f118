// DOS text files: reading lines (CR LF, lone LF or lone CR; ^Z ends the
// file), writing with CR LF, appending whole lines in one write where every
// reader sees them, replacing a file atomically, and finding a DOS-named
// file whatever its letter case. Temporaries and lock files are the
// platform's (door/posix/held_files.h).
// Every file is opened without blocking and only when it is a regular file;
// files the door writes are never reached through a symbolic link.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "door/posix/file_paths.h"
#include "door/posix/held_files.h"
#include "door/posix/unique_fd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel {

// Who may read a file the door creates (the umask may take more away). An
// existing file keeps the mode it has: appends never change it, and a
// rewrite gives the new file the old one's mode.
enum class file_access : unsigned {
  owner_only = 0600,  // callers' names and numbers, passwords
  everyone = 0644,    // the lists, the log, settings without secrets
};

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

// Opens an existing regular file with the given open flags (O_NOFOLLOW
// refuses a symbolic link), without blocking on a FIFO or a device and
// without taking a controlling terminal; the descriptor is blocking again
// once the file is known to be a regular one. Empty when the file does not
// exist; throws run_time_error naming the full path otherwise: "cannot open
// <path>: not a regular file", "cannot open <path>: a symbolic link, which
// the door does not write through", or the system's reason.
unique_fd open_regular_file(const std::string& path, int flags);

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

// The one way the door appends to a shared file. Under the file's
// flock(LOCK_EX), held for the append, the new text is put where every
// reader sees it: readers stop at the first ^Z, so a ^Z that only line
// ends, blanks and further ^Z bytes follow is cut with them, and a missing
// final line end is supplied, so the new text always starts a line of its
// own; a file with other text after its ^Z is not appended to (a
// run_time_error naming the file and the mark's byte). The bytes go out in
// one write() under O_APPEND, so nodes sharing the file never interleave or
// tear each other's lines. A write that cannot land whole is taken back,
// leaving the file as it was, and is a run_time_error naming the file and
// the system's reason. A missing file is created holding the bytes in one
// step (written beside it, then moved into place), so no other node ever
// sees it empty, with the mode `access` gives. The first append to an
// existing file removes what killed processes left beside it. With
// durable, the bytes are on the disk before this returns. A symbolic link,
// a FIFO, a device or a directory in the file's place is refused.
void append_text(const std::string& path, std::string_view bytes, file_access access, bool durable = false);
// Appends each line with CR LF, all in the same single write.
void append_lines(const std::string& path, const std::vector<std::string>& lines, file_access access,
                  bool durable = false);
// A shared file held open between appends (the activity log), with how
// much of it is known to hold no end-of-file mark: an append looks through
// only what came after that, since nodes only ever add to the end.
struct open_append_file {
  unique_fd fd;
  std::uint64_t unmarked = 0;
};
// The same append to such a file: an empty fd opens (or creates) it first;
// when another process has replaced or removed the file meanwhile, the
// path is opened afresh. fd is left open on the file appended to, or empty
// after a failure.
void append_to_open_file(open_append_file& file, const std::string& path, std::string_view bytes,
                         file_access access, bool durable = false);

// Creates the file holding the bytes in one step, as append_text creates a
// missing one; false, with nothing written, when the file exists already.
bool create_text_file(const std::string& path, std::string_view bytes, file_access access, bool durable = false);

// Writes the bytes to a temporary file beside path, fsyncs it and renames
// it over path: the old file stays whole until the new one is. The new file
// gets the old one's mode (set before any byte is written), or `access`
// for a file that did not exist. Temporaries that a killed process left
// beside path are removed first. Throws run_time_error on failure, leaving
// the old file as it was.
void replace_file(const std::string& path, std::string_view bytes, file_access access = file_access::everyone);

// A shared file held under flock(LOCK_EX) for a read-modify-write (the
// lamer list's removal). Opened without following a link; the lock is on
// the file the path names, checked after it was taken.
struct locked_file {
  unique_fd fd;
  std::string path;
};
// Throws run_time_error when the file is missing or cannot be locked.
locked_file lock_for_change(const std::string& path);
// All lines of the locked file, for a rewrite that must keep every byte a
// reader sees: a line longer than dos_text_reader::max_line_length, or text
// after the end-of-file mark (which readers never see, but which the
// rewrite would lose), is a run_time_error naming the file and the line or
// byte.
std::vector<std::string> read_locked_lines(const locked_file& file);
// Replaces the locked file through a temporary of a fixed name (LAMERS.NEW):
// created exclusively without following a link (a symbolic link, FIFO or
// other non-regular file of that name is refused; a regular one that no
// live process holds is a leftover of a killed run and is removed first),
// given the old file's mode, written, fsynced and renamed over the file
// while the lock is still held.
void replace_locked_file(locked_file& file, const std::string& temporary_path, std::string_view bytes);

// For the presence test: true when path names a regular file of at least
// one byte. A missing file is false; an empty one is deleted and false,
// under its lock and only while the path still names it, so that a node
// appending to it at that moment never writes into a deleted file. A path
// that cannot be opened for reading, or that is not a regular file, is a
// run_time_error.
bool present_unless_empty(const std::string& path);

// Creates or truncates the file and writes the bytes (one write).
void write_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// The path of an existing file: the path itself when it exists, otherwise a
// file in the same directory whose name matches the last component without
// regard to letter case; the path unchanged when neither exists.
std::string find_dos_file(const std::string& path);

// True when a regular file exists at path (a link to one counts).
bool regular_file_exists(const std::string& path);
// True when anything exists at path.
bool path_exists(const std::string& path);
// Deletes the file; false when it could not be deleted.
bool delete_file(const std::string& path);

// What the presence test finds at a path, changing nothing.
enum class file_presence { absent, empty, present };
// A regular file of at least one byte is present, one of none empty; a
// missing file or directory (also one deleted while it is looked at) is
// absent. Reading is all it needs. A directory or another non-regular file
// in its place (never opened: a FIFO or a device could block or act), or a
// file that cannot be read, is a run_time_error naming the file and the
// reason.
file_presence examine_regular_file(const std::string& path);

// Why dir cannot hold files: the system's reason (missing, not a
// directory, not searchable), or "" when it is a directory.
std::string directory_problem(const std::string& dir);

}  // namespace vel
