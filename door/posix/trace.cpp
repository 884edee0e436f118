// The trace file on a POSIX system: created 0600 without following a link,
// one write() per line under O_APPEND (so several processes may share one
// file without tearing a line), times from the monotonic clock.
#include "door/posix/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "door/posix/monotonic.h"

namespace vel {

namespace trace_detail {
int descriptor = -1;
}  // namespace trace_detail

namespace {

timespec started{};
long process_id = 0;

std::string_view topic_name(trace_topic topic) {
  switch (topic) {
    case trace_topic::start: return "start  ";
    case trace_topic::line: return "line   ";
    case trace_topic::console: return "console";
    case trace_topic::key: return "key    ";
    case trace_topic::step: return "step   ";
    case trace_topic::file: return "file   ";
    case trace_topic::lock: return "lock   ";
    case trace_topic::end: return "end    ";
  }
  return "?      ";
}

// A line as it is made: fixed in size, a longer one cut with "..." at its
// end.
class line_buffer {
 public:
  void add_raw(std::string_view text) {
    for (const char c : text) put(c);
  }
  void add_text(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 32 && byte != 127) {
        put(c);
        continue;
      }
      put('\\');
      put('x');
      put(hex[byte >> 4]);
      put(hex[byte & 15]);
    }
  }
  void add_number(long long n, int width = 0, char fill = ' ') {
    char digits[24];
    int count = 0;
    const bool negative = n < 0;
    unsigned long long rest = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative) digits[count++] = '-';
    for (int i = count; i < width; ++i) put(fill);
    while (count > 0) put(digits[--count]);
  }
  // The line with its end, cut where it ran out of room.
  std::string_view finished() {
    if (size_ >= sizeof bytes_ - 1) {
      std::memcpy(bytes_ + sizeof bytes_ - 5, "...", 3);
      size_ = sizeof bytes_ - 2;
    }
    bytes_[size_++] = '\n';
    return {bytes_, size_};
  }

 private:
  void put(char c) {
    if (size_ < sizeof bytes_ - 1) bytes_[size_++] = c;
  }
  char bytes_[4096 + 256];
  std::size_t size_ = 0;
};

void say_on_stderr(std::string_view first, std::string_view second) noexcept {
  line_buffer text;
  text.add_raw("VELMORAN: ");
  text.add_raw(first);
  text.add_text(second);
  const std::string_view line = text.finished();
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// A write that failed stops the trace, said once: the door goes on.
void stop_after_failure(int error) noexcept {
  stop_trace();
  say_on_stderr("the trace stopped, it could not be written: ", std::strerror(error));
}

std::string_view wall_time(char (&text)[64]) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) return "(unknown)";
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return {text, n};
}

// The trace descriptor kept clear of 0-2: were one of them closed, the
// trace must not take the place of the caller's line or of standard error.
int above_standard_descriptors(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

// An existing file is used only when it is a regular file of one name,
// this user's own: never through a symbolic link, a hard link or a file
// another user planted, and never a FIFO or a device (opened without
// blocking to be looked at).
int open_existing(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = errno == ELOOP ? "a symbolic link, which the door does not write through" : std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) problem = std::strerror(errno);
  else if (!S_ISREG(info.st_mode)) problem = "not a regular file";
  else if (info.st_nlink != 1) problem = "a file with more than one name (a hard link), which the door does not write through";
  else if (info.st_uid != ::geteuid()) problem = "a file of another user";
  if (problem.empty()) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) problem = std::strerror(errno);
  }
  if (!problem.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string start_trace(const std::string& path, std::string_view program) {
  stop_trace();
  std::string problem;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) fd = open_existing(path, problem);
  else if (fd < 0) problem = std::strerror(errno);
  if (fd >= 0) fd = above_standard_descriptors(fd);
  if (fd < 0) return problem.empty() ? std::strerror(errno) : problem;
  started = monotonic_now();
  process_id = static_cast<long>(::getpid());
  trace_detail::descriptor = fd;
  char wall[64];
  char directory[4096];
  const char* here = ::getcwd(directory, sizeof directory);
  trace(trace_topic::start, program, ", wall time ", wall_time(wall), ", in ", here ? here : "(unknown)");
  return {};
}

void stop_trace() noexcept {
  if (trace_detail::descriptor < 0) return;
  ::close(trace_detail::descriptor);
  trace_detail::descriptor = -1;
}

void trace_line(trace_topic topic, std::initializer_list<trace_part> parts) noexcept {
  if (!tracing()) return;
  const timespec now = monotonic_now();
  long long seconds = static_cast<long long>(now.tv_sec - started.tv_sec);
  long long micros = (now.tv_nsec - started.tv_nsec) / 1000;
  if (micros < 0) {
    micros += 1000000;
    --seconds;
  }
  line_buffer line;
  line.add_number(seconds, 6);
  line.add_raw(".");
  line.add_number(micros, 6, '0');
  line.add_raw(" ");
  line.add_number(process_id);
  line.add_raw(" ");
  line.add_raw(topic_name(topic));
  line.add_raw(" ");
  for (const trace_part& part : parts) {
    if (part.is_number) line.add_number(part.number);
    else line.add_text(part.text);
  }
  // One write() a line; only a file that takes part of it is asked again,
  // for the reason it takes no more.
  std::string_view bytes = line.finished();
  while (!bytes.empty()) {
    const ssize_t n = ::write(trace_detail::descriptor, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    stop_after_failure(n < 0 ? errno : ENOSPC);
    return;
  }
}

void traced_operation::finish() noexcept {
  const std::string_view outcome =
      std::uncaught_exceptions() > exceptions_ ? "failed" : outcome_.empty() ? std::string_view("done") : outcome_;
  if (counted_ && outcome == outcome_)
    trace(topic_, what_, " ", path_, ": ", outcome, " ", count_, " ", unit_);
  else
    trace(topic_, what_, " ", path_, ": ", outcome);
}

}  // namespace vel
