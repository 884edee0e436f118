// DOS text files on a POSIX file system.
#include "door/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "door/errors.h"
#include "door/posix/file_paths.h"
#include "door/posix/flock_wait.h"
#include "door/posix/held_files.h"
#include "door/regular_files.h"

namespace vel {
namespace {

constexpr std::size_t block_size = 256 * 1024;
constexpr char end_of_file_mark = 26;

[[noreturn]] void fail(const std::string& what, const std::string& path) { throw_file_error(what, path); }

[[noreturn]] void fail_with(int error, const std::string& what, const std::string& path) {
  throw_file_error(what, path, error);
}

}  // namespace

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
  buffer_.resize(block_size);
}

dos_text_reader::dos_text_reader(unique_fd fd, const std::string& path) : fd_(std::move(fd)), path_(path) {
  buffer_.resize(block_size);
}

void dos_text_reader::close() { fd_.reset(); }

void dos_text_reader::lock_or_unlock(int operation) {
  if (!options_.shared_lock) return;
  if (operation == LOCK_UN) ::flock(fd_.get(), LOCK_UN);
  else lock_waiting(fd_.get(), operation, path_);
}

bool dos_text_reader::fill() {
  if (eof_ || !fd_) return false;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (end_ == buffer_.size()) return true;
  std::size_t room = buffer_.size() - end_;
  if (options_.byte_limit - taken_ < room) room = static_cast<std::size_t>(options_.byte_limit - taken_);
  if (room == 0) {
    eof_ = true;
    return false;
  }
  lock_or_unlock(LOCK_SH);
  for (;;) {
    ssize_t n = ::read(fd_.get(), buffer_.data() + end_, room);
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
    return true;
  }
}

bool dos_text_reader::at_end_slow() {
  if (stopped_ || !fd_) return true;
  for (;;) {
    if (skip_lf_ && start_ < end_) {
      if (buffer_[start_] == '\n') ++start_;
      skip_lf_ = false;
    }
    if (start_ < end_) return buffer_[start_] == end_of_file_mark ? (stopped_ = true) : false;
    if (!fill()) return true;
  }
}

std::string_view dos_text_reader::read_line_view_slow() {
  line_.clear();
  if (at_end()) return {};
  bool cut = false;
  bool copied = false;
  for (;;) {
    const char* begin = buffer_.data() + start_;
    std::size_t available = end_ - start_;
    std::size_t i = find_line_end(begin, available);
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
  char c = buffer_[start_];
  if (c == end_of_file_mark) {
    stopped_ = true;
  } else {
    ++start_;
    if (c == '\r') {
      // CR LF: take the LF now when it is in the buffer already.
      if (start_ < end_) {
        if (buffer_[start_] == '\n') ++start_;
      } else {
        skip_lf_ = true;
      }
    }
  }
}

std::string dos_text_reader::read_line() { return std::string(read_line_view()); }

dos_text_reader::rest_of_file dos_text_reader::hand_over_rest() {
  // Nothing taken from the file yet: it is not read here.
  const bool untouched = start_ == end_ && !skip_lf_ && !stopped_ && !eof_ && static_cast<bool>(fd_);
  if (!untouched && at_end()) return {{}, -1, 0, path_};
  const off_t offset = fd_ ? ::lseek(fd_.get(), 0, SEEK_CUR) : -1;
  rest_of_file rest{{buffer_.data() + start_, end_ - start_}, fd_.get(),
                    offset > 0 ? static_cast<std::uint64_t>(offset) : 0, path_};
  start_ = end_;
  stopped_ = true;
  return rest;
}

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

}  // namespace vel
