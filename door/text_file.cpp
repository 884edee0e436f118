// DOS text files on a POSIX file system.
#include "door/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "door/dos_text.h"
#include "door/errors.h"

namespace vel {
namespace {

constexpr std::size_t block_size = 256 * 1024;
constexpr char end_of_file_mark = 26;

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw run_time_error(what + " " + path + ": " + std::strerror(errno));
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

dos_text_reader::dos_text_reader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail("cannot open", path);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    errno = EISDIR;
    fail("cannot open", path);
  }
  buffer_.resize(block_size);
}

dos_text_reader::~dos_text_reader() { close(); }

dos_text_reader::dos_text_reader(dos_text_reader&& other) noexcept { *this = std::move(other); }

dos_text_reader& dos_text_reader::operator=(dos_text_reader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
    buffer_ = std::move(other.buffer_);
    start_ = other.start_;
    end_ = other.end_;
    eof_ = other.eof_;
    stopped_ = other.stopped_;
    skip_lf_ = other.skip_lf_;
    line_ = std::move(other.line_);
  }
  return *this;
}

void dos_text_reader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool dos_text_reader::fill() {
  if (eof_ || fd_ < 0) return false;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (end_ == buffer_.size()) return true;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw run_time_error(std::string("read error: ") + std::strerror(errno));
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

bool dos_text_reader::at_end_slow() {
  if (stopped_ || fd_ < 0) return true;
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
      start_ += i;
      end_line_at_terminator();
      return line;
    }
    if (!cut) {
      std::size_t room = max_line_length - line_.size();
      if (i > room) {
        line_.append(begin, room);
        cut = true;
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

bool dos_text_reader::take_buffered_lines(std::string_view* lines, std::size_t n) {
  if (skip_lf_ || stopped_ || fd_ < 0) return false;
#if defined(__SSE2__)
  // The line ends of 64 bytes at a time as bit masks, so that finding one
  // line end does not wait for the one before: each CR, and each LF that
  // does not follow a CR. A ^Z anywhere in them is left to the
  // line-by-line reading, as are lines near the length limit.
  const char* data = buffer_.data();
  std::size_t line_start = start_, window = start_, k = 0;
  const __m128i cr_bytes = _mm_set1_epi8('\r'), lf_bytes = _mm_set1_epi8('\n'),
                eof_bytes = _mm_set1_epi8(end_of_file_mark);
  while (k < n) {
    // The whole window and the byte after it (a CR's LF) in the buffer.
    if (window + 64 >= end_ || window + 64 - line_start > max_line_length)
      return take_buffered_lines_one_by_one(lines, n);
    std::uint64_t cr = 0, lf = 0, eof = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + window + 16 * part));
      const int shift = 16 * part;
      cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr_bytes)))) << shift;
      lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf_bytes)))) << shift;
      eof |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, eof_bytes)))) << shift;
    }
    if (eof) return take_buffered_lines_one_by_one(lines, n);
    std::uint64_t ends = cr | (lf & ~(cr << 1));
    if (ends == 0) {
      window += 64;
      continue;
    }
    while (ends && k < n) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(ends));
      ends &= ends - 1;
      const std::size_t at = window + bit;
      lines[k++] = std::string_view(data + line_start, at - line_start);
      line_start = at + 1;
      if (((cr >> bit) & 1) && data[line_start] == '\n') ++line_start;
    }
    window = line_start;
  }
  start_ = line_start;
  return true;
#else
  return take_buffered_lines_one_by_one(lines, n);
#endif
}

bool dos_text_reader::take_buffered_lines_one_by_one(std::string_view* lines, std::size_t n) {
  const std::size_t saved_start = start_;
  for (std::size_t k = 0; k < n; ++k) {
    if (start_ >= end_ || skip_lf_ || stopped_) {
      start_ = saved_start;
      return false;
    }
    const char* begin = buffer_.data() + start_;
    std::size_t available = end_ - start_;
    std::size_t i = find_line_end(begin, available);
    // The line end and, after a CR, the byte that may be its LF.
    if (i + 1 >= available || begin[i] == end_of_file_mark || i > max_line_length) {
      start_ = saved_start;
      return false;
    }
    start_ += i + 1;
    if (begin[i] == '\r' && begin[i + 1] == '\n') ++start_;
    lines[k] = {begin, i};
  }
  return true;
}

std::string dos_text_reader::read_line() { return std::string(read_line_view()); }

std::vector<std::string> read_dos_lines(const std::string& path) {
  dos_text_reader reader(path);
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  return lines;
}

bool read_first_dos_lines(const std::string& path, std::size_t count, std::vector<std::string>& lines) {
  dos_text_reader reader(path);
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

void append_text(const std::string& path, std::string_view bytes, bool durable) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot open", path);
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) {
    int saved = n < 0 ? errno : ENOSPC;
    // A short append would leave a torn line: take it back.
    if (n > 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_size >= n) (void)::ftruncate(fd, st.st_size - n);
    }
    ::close(fd);
    errno = saved;
    fail("cannot append to", path);
  }
  if (durable && ::fsync(fd) != 0) {
    ::close(fd);
    fail("cannot sync", path);
  }
  if (::close(fd) != 0) fail("cannot close", path);
}

void append_lines(const std::string& path, const std::vector<std::string>& lines, bool durable) {
  append_text(path, dos_text(lines), durable);
}

void write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot create", path);
  try {
    write_all(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) fail("cannot close", path);
}

temporary_file create_temporary_beside(const std::string& path, unsigned mode) {
  // mkostemp's pattern, opened with O_NOFOLLOW as well: the name is
  // unguessable and O_EXCL refuses anything already there.
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t random = 0;
    if (::getentropy(&random, sizeof random) != 0) fail("cannot make a temporary name for", path);
    std::string name = path + ".tmp-";
    for (int i = 0; i < 6; ++i) {
      name += letters[random % (sizeof letters - 1)];
      random /= sizeof letters - 1;
    }
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return {unique_fd(fd), name};
    if (errno != EEXIST) fail("cannot create", name);
  }
  fail("cannot create a temporary file beside", path);
}

void replace_file(const std::string& path, std::string_view bytes, unsigned mode, const std::string& temporary_name) {
  const std::string temporary = temporary_name.empty() ? path + ".new-" + std::to_string(::getpid()) : temporary_name;
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot create", temporary);
  try {
    write_all(fd, bytes, temporary);
    if (::fchmod(fd, mode) != 0) fail("cannot set the mode of", temporary);
    if (::fsync(fd) != 0) fail("cannot sync", temporary);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    fail("cannot close", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    fail("cannot rename over", path);
  }
}

std::string find_dos_file(const std::string& path) {
  if (path.empty() || path_exists(path)) return path;
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return path;
  std::string wanted = upper_case(name);
  std::string found;
  while (dirent* entry = ::readdir(d)) {
    if (upper_case(entry->d_name) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

bool regular_file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir + "/" + name;
}

}  // namespace vel
