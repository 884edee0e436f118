// DOS text files on a POSIX file system.
#include "door/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

#include "door/dos_text.h"
#include "door/errors.h"
#include "door/posix/file_window.h"
#include "door/posix/signals.h"
#include "door/posix/write_all.h"

namespace vel {
namespace {

constexpr std::size_t block_size = 256 * 1024;
constexpr char end_of_file_mark = 26;

[[noreturn]] void fail(const std::string& what, const std::string& path) { throw_file_error(what, path); }

[[noreturn]] void fail_with(int error, const std::string& what, const std::string& path) {
  throw_file_error(what, path, error);
}

// "<what> <path>: text follows the end-of-file mark (^Z) at byte <n>, ...":
// the sysop's message for a file the door will not write, since new lines
// would land where no reader looks, or a rewrite would drop that text.
std::string text_after_mark(const std::string& what, const std::string& path, off_t mark, const char* because) {
  return what + " " + full_path(path) + ": text follows the end-of-file mark (^Z) at byte " +
         std::to_string(static_cast<long long>(mark)) + ", " + because + " (remove the mark, or the text after it)";
}

// Writes every byte; false with errno set when the file takes no more.
bool write_all_of(int fd, std::string_view bytes) {
  std::size_t sent = 0;
  return write_from(fd, bytes, sent) == write_outcome::all_written;
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  if (!write_all_of(fd, bytes)) fail("cannot write", path);
}

// Waits for flock(); a hang-up or terminate signal ends the wait (the
// handlers do not restart the call), since only a process that keeps the
// file locked for good could make it last.
void lock_waiting(int fd, int operation, const std::string& path) {
  for (;;) {
    if (::flock(fd, operation) == 0) return;
    if (errno != EINTR) fail("cannot lock", path);
    if (hangup_signalled() || terminate_signalled())
      throw run_time_error("stopped by a signal while waiting for " + full_path(path) + ", which another process keeps locked");
  }
}

// Holds flock(LOCK_EX) for a scope.
struct exclusive_lock {
  int fd;
  exclusive_lock(int descriptor, const std::string& path) : fd(descriptor) { lock_waiting(fd, LOCK_EX, path); }
  ~exclusive_lock() { ::flock(fd, LOCK_UN); }
  exclusive_lock(const exclusive_lock&) = delete;
  exclusive_lock& operator=(const exclusive_lock&) = delete;
};

// A rename or link is on the disk once its directory is.
void sync_directory_of(const std::string& path) {
  const unique_fd directory(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) (void)::fsync(directory.get());
}

// Gives a new file the mode and group of the file it replaces; a group the
// process is no member of stays its own.
void take_mode_of(int fd, const struct stat& old, const std::string& path) {
  if (::fchmod(fd, old.st_mode & 0777) != 0) fail("cannot set the mode of", path);
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_gid == old.st_gid) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return;  // not a group of this process
}

// Moves the finished temporary to path unless a file is there already:
// true once it is in place, false when another process created path first
// (or removed the temporary). Filesystems without RENAME_NOREPLACE link.
bool move_into_place(const std::string& temporary, const std::string& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST || errno == ENOENT) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(temporary.c_str(), path.c_str()) != 0) return false;
  ::unlink(temporary.c_str());
  return true;
}

// Creates path holding the bytes, in one step: written whole beside it,
// then moved into place. False when path exists already; kept (when not
// null) then holds the new file's descriptor, unlocked.
bool create_holding(const std::string& path, std::string_view bytes, file_access access, bool durable,
                    unique_fd* kept) {
  // What a process killed while creating this file left beside it goes first.
  remove_stale_temporaries(path);
  temporary_file temporary = create_temporary_beside(path, static_cast<unsigned>(access));
  const bool written = write_all_of(temporary.fd.get(), bytes) && (!durable || ::fsync(temporary.fd.get()) == 0);
  if (!written) {
    const int error = errno;
    ::unlink(temporary.path.c_str());
    fail_with(error, "cannot write", path);
  }
  if (!move_into_place(temporary.path, path)) {
    const int error = errno;
    ::unlink(temporary.path.c_str());
    if (error == EEXIST || error == ENOENT) return false;
    fail_with(error, "cannot create", path);
  }
  if (durable) sync_directory_of(path);
  ::flock(temporary.fd.get(), LOCK_UN);
  if (kept) {
    // Kept for more appends: from now on they go to the end, wherever other
    // nodes' appends have moved it.
    const int status = ::fcntl(temporary.fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(temporary.fd.get(), F_SETFL, status | O_APPEND) != 0) fail("cannot append to", path);
    *kept = std::move(temporary.fd);
  }
  return true;
}

// Where every reader of a file stops (DOS text ends at its first ^Z), and
// what lies past that point.
struct readers_end {
  off_t at = 0;             // the first ^Z, or the file's size when it has none
  bool text_after = false;  // other bytes than line ends, blanks and ^Z follow that mark
  bool ends_line = true;    // the byte before `at` ends a line (true at the file's start)
};

// What readers never see and a DOS tool leaves after its end-of-file mark.
bool unseen_filler(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == end_of_file_mark; }

bool ends_a_line(char c) { return c == '\r' || c == '\n'; }

// Up to n bytes of the file from offset on; fewer only at its end.
std::size_t read_at(int fd, char* into, std::size_t n, off_t offset, const std::string& path) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, into + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("cannot read", path);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// The file is read from `from` on (its first `from` bytes known to hold no
// ^Z), to its end: a ^Z anywhere ends what readers see.
readers_end find_readers_end(int fd, off_t size, const std::string& path, off_t from_byte = 0) {
  readers_end end;
  end.at = size;
  std::vector<char> block(64 * 1024);
  char before = '\n';  // the byte before the block: a line end at the start
  if (from_byte > size) from_byte = 0;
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
        before = block[n - 1];
        offset += static_cast<off_t>(n);
        continue;
      }
      marked = true;
      from = static_cast<std::size_t>(static_cast<const char*>(mark) - block.data());
      end.at = offset + static_cast<off_t>(from);
      if (from > 0) before = block[from - 1];
    }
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

// The bytes past what readers see are kept for taking an append back, up
// to this many; past it only the mark is put back, which every reader sees
// as the same file.
constexpr std::size_t most_unseen_bytes_kept = 1024 * 1024;

// Appends to the locked, open file: the end-of-file mark and what only
// line ends and blanks follow cut, a missing line end supplied and the
// bytes written in one write; or the file left as it was.
void append_locked(int fd, const std::string& path, std::string_view bytes, bool durable, std::uint64_t& unmarked) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail("cannot examine", path);
  const readers_end end = find_readers_end(fd, info.st_size, path, static_cast<off_t>(unmarked));
  if (end.text_after)
    throw run_time_error(text_after_mark("cannot append to", path, end.at, "where every reader stops"));
  std::string out;
  if (!end.ends_line) out = "\r\n";
  out += bytes;
  std::string unseen;
  if (end.at < info.st_size) {
    const auto length = static_cast<std::size_t>(info.st_size - end.at);
    if (length <= most_unseen_bytes_kept) {
      unseen.resize(length);
      unseen.resize(read_at(fd, unseen.data(), length, end.at, path));
    } else {
      unseen.assign(1, end_of_file_mark);
    }
    if (::ftruncate(fd, end.at) != 0) fail("cannot append to", path);
  }
  if (write_all_of(fd, out) && (!durable || ::fsync(fd) == 0)) {
    const std::size_t mark = out.find(end_of_file_mark);
    unmarked = static_cast<std::uint64_t>(end.at) + (mark == std::string::npos ? out.size() : mark);
    return;
  }
  const int error = errno;
  // Taken back whole, the cut bytes put back: the file is as it was.
  if (::ftruncate(fd, end.at) == 0 && !unseen.empty()) (void)write_all_of(fd, unseen);
  fail_with(error, "cannot append to", path);
}

void append_core(unique_fd& fd, const std::string& path, std::string_view bytes, file_access access, bool durable,
                 std::uint64_t& unmarked) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!fd) {
      unmarked = 0;
      // Read as well as written: the file is looked through before each
      // append.
      fd = open_regular_file(path, O_RDWR | O_APPEND | O_NOFOLLOW);
      // What a process killed while it created or replaced the file left
      // beside it goes with the first append of a run.
      if (fd) remove_stale_temporaries(path);
      if (!fd) {
        unique_fd created;
        if (create_holding(path, bytes, access, durable, &created)) {
          fd = std::move(created);
          const std::size_t mark = bytes.find(end_of_file_mark);
          unmarked = mark == std::string_view::npos ? bytes.size() : mark;
          return;
        }
        continue;  // another node created it first: append to that one
      }
    }
    exclusive_lock lock(fd.get(), path);
    if (!names_open_file(path, fd.get(), false)) {
      fd.reset();  // replaced or removed while this waited: the file is the one path names now
      continue;
    }
    append_locked(fd.get(), path, bytes, durable, unmarked);
    return;
  }
  throw run_time_error("cannot append to " + full_path(path) + ": it keeps being replaced");
}

struct directory_closer {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using unique_directory = std::unique_ptr<DIR, directory_closer>;

}  // namespace

unique_fd open_regular_file(const std::string& path, int flags) {
  const bool follow = (flags & O_NOFOLLOW) == 0;
  struct stat named {};
  // Looked at before the open, so that a device is never opened at all.
  if ((follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 && !S_ISREG(named.st_mode)) {
    if (S_ISLNK(named.st_mode)) throw run_time_error("cannot open " + full_path(path) + ": a symbolic link, which the door does not write through");
    throw run_time_error("cannot open " + full_path(path) + ": not a regular file");
  }
  unique_fd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return fd;
    if (errno == ELOOP && !follow) throw run_time_error("cannot open " + full_path(path) + ": a symbolic link, which the door does not write through");
    fail("cannot open", path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("cannot examine", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot open " + full_path(path) + ": not a regular file");
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) fail("cannot open", path);
  return fd;
}

dos_text_reader::dos_text_reader() = default;
dos_text_reader::~dos_text_reader() = default;
dos_text_reader::dos_text_reader(dos_text_reader&&) noexcept = default;
dos_text_reader& dos_text_reader::operator=(dos_text_reader&&) noexcept = default;

dos_text_reader::dos_text_reader(const std::string& path, const read_options& options)
    : path_(path), options_(options) {
  unique_fd fd;
  for (int attempt = 0;; ++attempt) {
    fd = open_regular_file(path, O_RDONLY);
    if (!fd) fail_with(ENOENT, "cannot open", path);
    if (!options.shared_lock) break;
    // The list another node replaces by a rename while this waited is no
    // longer the list: read the one the path names.
    lock_waiting(fd.get(), LOCK_SH, path);
    const bool current = names_open_file(path, fd.get(), true);
    ::flock(fd.get(), LOCK_UN);
    if (current || attempt == 1000) break;
  }
  fd_ = std::move(fd);
}

dos_text_reader::dos_text_reader(unique_fd fd, const std::string& path) : fd_(std::move(fd)), path_(path) {
  const off_t offset = fd_ ? ::lseek(fd_.get(), 0, SEEK_CUR) : -1;
  next_read_offset_ = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

void dos_text_reader::close() {
  window_.reset();
  fd_.reset();
  start_ = end_ = 0;
  stopped_ = true;
}

void dos_text_reader::lock_or_unlock(int operation) {
  if (!options_.shared_lock) return;
  if (operation == LOCK_UN) ::flock(fd_.get(), LOCK_UN);
  else lock_waiting(fd_.get(), operation, path_);
}

bool dos_text_reader::fill() {
  if (eof_ || !fd_) return false;
  if (window_) return map_next_window();
  if (!buffer_) {
    // A block lands at the same offset within a memory page as it has in
    // the file: the kernel copies into such a place fastest.
    constexpr std::size_t page = 4096;
    storage_.reset(new char[block_size + page]);
    buffer_ = storage_.get() + (page - reinterpret_cast<std::uintptr_t>(storage_.get()) % page) % page;
  }
  if (start_ == end_) {
    start_ = end_ = 0;
    data_ = buffer_;
  } else if (data_ != buffer_ || start_ > 0) {
    std::memmove(buffer_, data_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    data_ = buffer_;
  }
  if (end_ == block_size) return true;
  std::size_t room = block_size - end_;
  if (options_.byte_limit - taken_ < room) room = static_cast<std::size_t>(options_.byte_limit - taken_);
  if (room == 0) {
    eof_ = true;
    return false;
  }
  lock_or_unlock(LOCK_SH);
  for (;;) {
    ssize_t n = ::read(fd_.get(), buffer_ + end_, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      lock_or_unlock(LOCK_UN);
      fail_with(error, "cannot read", path_);
    }
    lock_or_unlock(LOCK_UN);
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    taken_ += static_cast<std::uint64_t>(n);
    next_read_offset_ += static_cast<std::uint64_t>(n);
    return true;
  }
}

void dos_text_reader::read_in_place(std::size_t window) {
  if (!fd_ || window_ || options_.shared_lock || options_.byte_limit != read_options{}.byte_limit) return;
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0 || info.st_size <= 0) return;
  mapped_end_ = static_cast<std::uint64_t>(info.st_size);
  window_ = std::make_unique<file_window>(window);
}

// Only called with every held byte handed out: a window holds no bytes of
// the one before.
bool dos_text_reader::map_next_window() {
  if (window_cut()) cut_short_ = true;
  const std::uint64_t at = next_read_offset_;
  const std::uint64_t size = window_->size();
  if (at < mapped_end_ && start_ == end_) {
    const std::uint64_t base = at / size * size;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size, mapped_end_ - base));
    if (window_->map(fd_.get(), base, length)) {
      data_ = window_->data();
      start_ = static_cast<std::size_t>(at - base);
      end_ = length;
      next_read_offset_ = base + length;
      return true;
    }
  }
  // Beyond the size the file had, or not mapped: read() from here on.
  window_.reset();
  data_ = buffer_;
  start_ = end_ = 0;
  if (::lseek(fd_.get(), static_cast<off_t>(at), SEEK_SET) < 0) fail("cannot read", path_);
  return fill();
}

// A file cut short within a page reads as zeros past its new end without
// a fault: the file's size tells that too.
bool dos_text_reader::window_cut() const {
  if (!window_ || !window_->data()) return false;
  struct stat info {};
  return window_->cut_short() ||
         (::fstat(fd_.get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) < next_read_offset_);
}

bool dos_text_reader::cut_short() const { return cut_short_ || window_cut(); }

void dos_text_reader::read_again_from(std::uint64_t offset) {
  window_.reset();
  if (!fd_) return;
  if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) fail("cannot read", path_);
  next_read_offset_ = offset;
  data_ = buffer_;
  start_ = end_ = 0;
  cut_short_ = eof_ = stopped_ = skip_lf_ = false;
}

bool dos_text_reader::at_end_slow() {
  if (stopped_ || !fd_) return true;
  for (;;) {
    if (skip_lf_ && start_ < end_) {
      if (data_[start_] == '\n') ++start_;
      skip_lf_ = false;
    }
    if (start_ < end_) return data_[start_] == end_of_file_mark ? (stopped_ = true) : false;
    if (!fill()) return true;
  }
}

std::string_view dos_text_reader::read_line_view_slow() {
  line_.clear();
  if (at_end()) return {};
  bool cut = false;
  bool copied = false;
  for (;;) {
    const char* begin = data_ + start_;
    std::size_t available = end_ - start_;
    std::size_t i = find_dos_line_end(begin, available);
    if (i < available && !copied) {
      // The whole line lies in the buffer: no copy.
      std::string_view line(begin, i < max_line_length ? i : max_line_length);
      if (i > max_line_length) cut_ = true;
      start_ += i;
      end_line_at_terminator();
      return line;
    }
    if (!cut) {
      std::size_t room = max_line_length - line_.size();
      if (i > room) {
        line_.append(begin, room);
        cut = true;
        cut_ = true;
      } else {
        line_.append(begin, i);
      }
    }
    copied = true;
    start_ += i;
    if (i < available) {
      end_line_at_terminator();
      return line_;
    }
    if (!fill()) return line_;  // a last line without a line end
  }
}

void dos_text_reader::end_line_at_terminator() {
  char c = data_[start_];
  if (c == end_of_file_mark) {
    stopped_ = true;
  } else {
    ++start_;
    if (c == '\r') {
      // CR LF: take the LF now when it is in the buffer already.
      if (start_ < end_) {
        if (data_[start_] == '\n') ++start_;
      } else {
        skip_lf_ = true;
      }
    }
  }
}

std::string dos_text_reader::read_line() { return std::string(read_line_view()); }

std::size_t read_some(int fd, char* into, std::size_t n, const std::string& path) {
  for (;;) {
    const ssize_t got = ::read(fd, into, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail("cannot read", path);
  }
}

namespace {

std::vector<std::string> all_lines(dos_text_reader& reader) {
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  return lines;
}

}  // namespace

std::vector<std::string> read_dos_lines(const std::string& path, const read_options& options) {
  dos_text_reader reader(path, options);
  return all_lines(reader);
}

bool read_first_dos_lines(const std::string& path, std::size_t count, std::vector<std::string>& lines,
                          const read_options& options) {
  dos_text_reader reader(path, options);
  lines.clear();
  while (lines.size() < count) {
    if (reader.at_end()) return false;
    lines.push_back(reader.read_line());
  }
  return true;
}

std::string dos_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void append_to_open_file(open_append_file& file, const std::string& path, std::string_view bytes,
                         file_access access, bool durable) {
  unique_fd held = std::move(file.fd);
  append_core(held, path, bytes, access, durable, file.unmarked);
  file.fd = std::move(held);
}

void append_text(const std::string& path, std::string_view bytes, file_access access, bool durable) {
  unique_fd fd;
  std::uint64_t unmarked = 0;
  append_core(fd, path, bytes, access, durable, unmarked);
  if (!fd.close()) fail("cannot close", path);
}

void append_lines(const std::string& path, const std::vector<std::string>& lines, file_access access, bool durable) {
  append_text(path, dos_text(lines), access, durable);
}

bool create_text_file(const std::string& path, std::string_view bytes, file_access access, bool durable) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return false;
    if (create_holding(path, bytes, access, durable, nullptr)) return true;
  }
  return false;
}

void write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) fail("cannot create", path);
  write_all(fd.get(), bytes, path);
  if (!fd.close()) fail("cannot close", path);
}

void replace_file(const std::string& path, std::string_view bytes, file_access access) {
  remove_stale_temporaries(path);
  struct stat old {};
  const bool had_old = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  temporary_file temporary = create_temporary_beside(path, static_cast<unsigned>(access));
  try {
    if (had_old) take_mode_of(temporary.fd.get(), old, temporary.path);
    write_all(temporary.fd.get(), bytes, temporary.path);
    if (::fsync(temporary.fd.get()) != 0) fail("cannot sync", temporary.path);
    if (::rename(temporary.path.c_str(), path.c_str()) != 0) fail("cannot rename over", path);
  } catch (...) {
    ::unlink(temporary.path.c_str());
    throw;
  }
  sync_directory_of(path);
}

locked_file lock_for_change(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    locked_file file{open_regular_file(path, O_RDONLY | O_NOFOLLOW), path};
    if (!file.fd) fail_with(ENOENT, "cannot open", path);
    lock_waiting(file.fd.get(), LOCK_EX, path);
    // Another node's rewrite may have put a new file in place meanwhile.
    if (names_open_file(path, file.fd.get(), false)) return file;
  }
  throw run_time_error("cannot lock " + full_path(path) + ": it keeps being replaced");
}

std::vector<std::string> read_locked_lines(const locked_file& file) {
  // A second descriptor of the same open file: it shares the lock.
  unique_fd copy(::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) fail("cannot read", file.path);
  if (::lseek(copy.get(), 0, SEEK_SET) != 0) fail("cannot read", file.path);
  dos_text_reader reader(std::move(copy), file.path);
  std::vector<std::string> lines;
  while (!reader.at_end()) {
    lines.push_back(reader.read_line());
    if (reader.cut_lines())
      throw run_time_error("cannot rewrite " + full_path(file.path) + ": line " + std::to_string(lines.size()) +
                           " is longer than " + std::to_string(dos_text_reader::max_line_length) +
                           " bytes, more than the door keeps of a line; the file is left as it is");
  }
  // What follows the end-of-file mark would be lost with the rewrite.
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) fail("cannot examine", file.path);
  const readers_end end = find_readers_end(file.fd.get(), info.st_size, file.path);
  if (end.text_after)
    throw run_time_error(
        text_after_mark("cannot rewrite", file.path, end.at, "which a rewrite would lose; the file is left as it is"));
  return lines;
}

namespace {

// The fixed-name temporary, created exclusively; a regular leftover that
// no process holds is removed first. Comes locked.
unique_fd create_fixed_temporary(const std::string& temporary_path, unsigned mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unique_fd fd(::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlink(temporary_path.c_str());
        fail_with(error, "cannot lock", temporary_path);
      }
      return fd;
    }
    if (errno != EEXIST) fail("cannot create", temporary_path);
    struct stat there {};
    if (::lstat(temporary_path.c_str(), &there) != 0) continue;  // gone meanwhile
    if (!S_ISREG(there.st_mode))
      throw run_time_error("cannot create " + full_path(temporary_path) + ": something that is not a regular file is in the way: remove it");
    unique_fd old(::open(temporary_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!old) continue;
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0)
      throw run_time_error("cannot create " + full_path(temporary_path) + ": it is being written by another process");
    if (names_open_file(temporary_path, old.get(), false)) ::unlink(temporary_path.c_str());
  }
  throw run_time_error("cannot create " + full_path(temporary_path) + ": it keeps reappearing");
}

}  // namespace

void replace_locked_file(locked_file& file, const std::string& temporary_path, std::string_view bytes) {
  struct stat old {};
  if (::fstat(file.fd.get(), &old) != 0) fail("cannot examine", file.path);
  unique_fd fd = create_fixed_temporary(temporary_path, 0600);
  try {
    take_mode_of(fd.get(), old, temporary_path);
    write_all(fd.get(), bytes, temporary_path);
    if (::fsync(fd.get()) != 0) fail("cannot sync", temporary_path);
    if (::rename(temporary_path.c_str(), file.path.c_str()) != 0) fail("cannot rename over", file.path);
  } catch (...) {
    ::unlink(temporary_path.c_str());
    throw;
  }
  sync_directory_of(file.path);
}

bool present_unless_empty(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Read access is all the test needs: a file the door only reads may be
    // read-only to it. The lock is taken on a read-only descriptor too.
    unique_fd fd = open_regular_file(path, O_RDONLY);
    if (!fd) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail("cannot examine", path);
    if (info.st_size > 0) return true;
    // Empty: deleted under the lock that appenders take, so that one that
    // is about to write sees the file gone and creates it afresh.
    exclusive_lock lock(fd.get(), path);
    if (!names_open_file(path, fd.get(), true)) continue;
    if (::fstat(fd.get(), &info) != 0) fail("cannot examine", path);
    if (info.st_size > 0) return true;
    ::unlink(path.c_str());
    return false;
  }
  throw run_time_error("cannot examine " + full_path(path) + ": it keeps being replaced");
}

std::string find_dos_file(const std::string& path) {
  if (path.empty() || path_exists(path)) return path;
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  const unique_directory d(::opendir(directory_of(path).c_str()));
  if (!d) return path;
  std::string wanted = upper_case(name);
  std::string found;
  while (dirent* entry = ::readdir(d.get())) {
    if (upper_case(entry->d_name) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  if (found.empty()) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

bool regular_file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

file_presence examine_regular_file(const std::string& path) {
  if (path.empty()) return file_presence::absent;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file_presence::absent;
    fail("cannot read", path);
  }
  if (S_ISDIR(info.st_mode)) fail_with(EISDIR, "cannot read", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot read " + full_path(path) + ": not a regular file");
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Another process may delete the file in between: gone is absent.
  if (!fd && errno == ENOENT) return file_presence::absent;
  if (!fd) fail("cannot read", path);
  if (::fstat(fd.get(), &info) != 0) fail("cannot read", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot read " + full_path(path) + ": not a regular file");
  return info.st_size > 0 ? file_presence::present : file_presence::empty;
}

std::string directory_problem(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

}  // namespace vel
