// DOS text files on a POSIX file system.
#include "door/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "door/errors.h"
#include "door/posix/file_paths.h"
#include "door/posix/file_window.h"
#include "door/posix/flock_wait.h"
#include "door/posix/held_files.h"
#include "door/regular_files.h"

namespace vel {
namespace {

constexpr std::size_t block_size = 256 * 1024;
// The first block of a reading: most of the door's files are smaller (a
// buffer this small costs the system nothing to hand out); a file that
// fills it is read on in whole blocks.
constexpr std::size_t first_block_size = 16 * 1024;
constexpr char end_of_file_mark = 26;

[[noreturn]] void fail(const std::string& what, const std::string& path) { throw_file_error(what, path); }

[[noreturn]] void fail_with(int error, const std::string& what, const std::string& path) {
  throw_file_error(what, path, error);
}

}  // namespace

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
    // longer the list: read the one the path names. Its first block is read
    // under the lock taken for that look.
    lock_waiting(fd.get(), LOCK_SH, path);
    if (names_open_file(path, fd.get(), true)) {
      fd_ = std::move(fd);
      locked_ = true;
      fill();
      if (locked_) lock_or_unlock(LOCK_UN);
      return;
    }
    ::flock(fd.get(), LOCK_UN);
    if (attempt == 1000) break;
  }
  fd_ = std::move(fd);
}

dos_text_reader::dos_text_reader(unique_fd fd, const std::string& path) : fd_(std::move(fd)), path_(path) {
  const off_t offset = fd_ ? ::lseek(fd_.get(), 0, SEEK_CUR) : -1;
  next_read_offset_ = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

dos_text_reader::dos_text_reader(unique_fd fd, const std::string& path, std::uint64_t byte_limit)
    : fd_(std::move(fd)), path_(path) {
  if (!fd_) fail_with(ENOENT, "cannot open", path);
  options_.byte_limit = byte_limit;
}

unique_fd dos_text_reader::release() {
  unique_fd fd = std::move(fd_);
  close();
  return fd;
}

void dos_text_reader::close() {
  window_.reset();
  fd_.reset();
  start_ = end_ = 0;
  stopped_ = true;
}

void dos_text_reader::lock_or_unlock(int operation) {
  if (!options_.shared_lock) return;
  if (operation == LOCK_UN) {
    ::flock(fd_.get(), LOCK_UN);
    locked_ = false;
  } else if (!locked_) {
    lock_waiting(fd_.get(), operation, path_);
    locked_ = true;
  }
}

bool dos_text_reader::fill() {
  if (eof_ || !fd_) return false;
  if (window_) return map_next_window();
  if (!buffer_) make_buffer(first_block_size);
  if (start_ == end_) {
    start_ = end_ = 0;
    data_ = buffer_;
  } else if (data_ != buffer_ || start_ > 0) {
    std::memmove(buffer_, data_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    data_ = buffer_;
  }
  if (capacity_ < block_size && taken_ >= capacity_) make_buffer(block_size);
  if (end_ == capacity_) return true;
  std::size_t room = capacity_ - end_;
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

// A buffer of `size` bytes holding the bytes held so far (at its start).
void dos_text_reader::make_buffer(std::size_t size) {
  // A block lands at the same offset within a memory page as it has in the
  // file: the kernel copies into such a place fastest.
  constexpr std::size_t page = 4096;
  size = std::max(size, end_ - start_);
  std::unique_ptr<char[]> storage(new char[size + page]);
  char* buffer = storage.get() + (page - reinterpret_cast<std::uintptr_t>(storage.get()) % page) % page;
  if (end_ > start_) std::memcpy(buffer, data_ + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  storage_ = std::move(storage);
  buffer_ = buffer;
  data_ = buffer;
  capacity_ = size;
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

unmarked_extent dos_text_reader::extent_read() const {
  struct stat info {};
  if (!fd_ || !(eof_ || stopped_) || ::fstat(fd_.get(), &info) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          next_read_offset_ - (end_ - start_)};
}

std::uint64_t dos_text_reader::file_size() const {
  struct stat info {};
  if (!fd_ || ::fstat(fd_.get(), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t dos_text_reader::read_beside(char* into, std::size_t n, std::uint64_t offset) const {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_.get(), into + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("cannot read", path_);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

void dos_text_reader::pass_to(std::uint64_t offset) {
  const std::uint64_t next = next_line_offset();
  if (offset <= next) return;
  if (offset < next_read_offset_) {
    // Within the bytes held.
    start_ += static_cast<std::size_t>(offset - next);
    skip_lf_ = false;
    return;
  }
  // Beyond them: the window (or block) holding offset comes next.
  start_ = end_ = 0;
  skip_lf_ = false;
  next_read_offset_ = offset;
  if (!window_ && ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) fail("cannot read", path_);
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

namespace {

bool first_lines(dos_text_reader& reader, std::size_t count, std::vector<std::string>& lines) {
  lines.clear();
  while (lines.size() < count) {
    if (reader.at_end()) return false;
    lines.push_back(reader.read_line());
  }
  return true;
}

}  // namespace

bool read_first_dos_lines(unique_fd fd, const std::string& path, std::size_t count, std::vector<std::string>& lines,
                          std::uint64_t byte_limit) {
  dos_text_reader reader(std::move(fd), path, byte_limit);
  return first_lines(reader, count, lines);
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

}  // namespace vel
