// The caller's line on Linux: opening each kind of line, the receive path
// (telnet filter, the terminal's escape sequences as single keys, UTF-8
// keys, one Enter for CR LF and CR NUL, DEL as Backspace, the ring),
// whole-text writes that give up on a stalled line, carrier detection and
// hanging up.
#include "door/posix/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "door/errors.h"
#include "door/posix/clock.h"
#include "door/posix/monotonic.h"
#include "door/posix/signals.h"
#include "door/posix/terminal_keys.h"
#include "door/posix/trace.h"
#include "door/posix/unique_fd.h"
#include "door/posix/write_all.h"

namespace vel {

namespace {

constexpr int carriage_return = 13, line_feed = 10, nul = 0, backspace = 8, del = 127;

std::string system_error_text() { return std::strerror(errno); }

bool parse_descriptor(std::string_view text, int& fd) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  return error == std::errc{} && end == text.data() + text.size() && fd >= 0;
}

// flags: the descriptor's status flags, when read already.
int make_non_blocking(int fd, int flags = -1) {
  if (flags < 0) flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) throw run_time_error("caller line: descriptor " + std::to_string(fd) + " is not open: " + system_error_text());
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// The line's descriptors must not reach a child (the sysop's shell): the
// caller would stay connected to it. Returns the flags before.
int make_close_on_exec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return flags;
}

bool is_socket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Two descriptors on one terminal (opened twice, so not one open file) or
// on one pipe or file.
bool same_file(int a, int b) {
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Raw 8-bit mode: no echo, no line editing, no CR/LF translation either
// way, no signals from keys. VMIN 1 so that a non-blocking read with nothing
// there is EAGAIN, never a 0 that would read as end of file.
void make_raw(struct termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8 | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// Switches a terminal to raw mode for the run; remembers the old settings.
void take_terminal(caller_line& line, int fd, bool serial) {
  struct termios t {};
  if (::tcgetattr(fd, &t) != 0) return;
  line.saved_termios = t;
  line.restore_termios = true;
  make_raw(t);
  if (serial) t.c_cflag |= CRTSCTS;  // HUPCL and the speed stay as the BBS set them
  ::tcsetattr(fd, TCSANOW, &t);
  int bits = 0;
  line.has_modem_lines = serial && ::ioctl(fd, TIOCMGET, &bits) == 0;
}

void attach(caller_line& line, int in_fd, int out_fd) {
  line.in_fd = in_fd;
  line.out_fd = out_fd;
  // Both saved before either changes: 0 and 1 are often one open terminal.
  int in_flags = ::fcntl(in_fd, F_GETFL);
  int out_flags = out_fd == in_fd ? in_flags : ::fcntl(out_fd, F_GETFL);
  make_non_blocking(in_fd, in_flags);
  if (out_fd != in_fd) make_non_blocking(out_fd, out_flags);
  line.saved_in_flags = in_flags;
  line.saved_out_flags = out_fd == in_fd ? -1 : out_flags;
  line.saved_in_fd_flags = make_close_on_exec(in_fd);
  line.saved_out_fd_flags = out_fd == in_fd ? -1 : make_close_on_exec(out_fd);
}

// Puts back the descriptor and file status flags the line changed on
// descriptors it was handed.
void restore_descriptor_flags(caller_line& line) {
  if (line.owned) return;
  if (line.saved_out_flags >= 0 && line.out_fd >= 0) ::fcntl(line.out_fd, F_SETFL, line.saved_out_flags);
  if (line.saved_in_flags >= 0 && line.in_fd >= 0) ::fcntl(line.in_fd, F_SETFL, line.saved_in_flags);
  if (line.saved_out_fd_flags >= 0 && line.out_fd >= 0) ::fcntl(line.out_fd, F_SETFD, line.saved_out_fd_flags);
  if (line.saved_in_fd_flags >= 0 && line.in_fd >= 0) ::fcntl(line.in_fd, F_SETFD, line.saved_in_fd_flags);
  line.saved_in_flags = line.saved_out_flags = line.saved_in_fd_flags = line.saved_out_fd_flags = -1;
}

void restore_terminal(caller_line& line) {
  if (line.restore_termios && line.in_fd >= 0) ::tcsetattr(line.in_fd, TCSANOW, &line.saved_termios);
  line.restore_termios = false;
}

// A pty or a pipe has no way to drop the call but for every descriptor on
// it to close: the other side then reads end of file (EIO on a pty
// master). The terminal gets its settings back first. Descriptors the
// door was handed become /dev/null rather than free numbers, so nothing
// later writes into whatever would reuse them; standard error goes too when
// it is the same terminal or pipe.
void give_up_descriptors(caller_line& line) {
  restore_terminal(line);
  restore_descriptor_flags(line);
  if (line.owned) {
    line.owned.reset();
  } else {
    int fds[3] = {line.in_fd, line.out_fd, -1};
    if (line.kind == line_kind::stdio && (same_file(2, line.in_fd) || same_file(2, line.out_fd))) fds[2] = 2;
    unique_fd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
    for (int i = 0; i < 3; ++i) {
      const int fd = fds[i];
      if (fd < 0 || (i > 0 && fd == fds[0]) || (i > 1 && fd == fds[1])) continue;
      if (null_device && ::dup2(null_device.get(), fd) >= 0) continue;
      unique_fd closed_now(fd);  // without /dev/null it is closed after all
    }
  }
  line.in_fd = line.out_fd = -1;
  line.given_up = true;
}

// Ends the connection from the door's side, for good: a socket is shut
// down (its descriptors stay, as the BBS's own copies would keep it open
// anyway), anything else is given up.
void end_connection(caller_line& line) {
  const bool in_socket = is_socket(line.in_fd);
  const bool out_socket = line.out_fd == line.in_fd ? in_socket : is_socket(line.out_fd);
  if (out_socket) ::shutdown(line.out_fd, SHUT_RDWR);
  if (in_socket && line.in_fd != line.out_fd) ::shutdown(line.in_fd, SHUT_RDWR);
  if (!in_socket || !out_socket) give_up_descriptors(line);
  line.ended = true;
}

// A line that stalled for good: the BBS must see the end, not only the door.
void end_stalled_line(caller_line& line) {
  trace(trace_topic::line, "a write stalled: taken as carrier loss");
  if (line.has_modem_lines) {
    int bits = TIOCM_DTR;
    ::ioctl(line.out_fd, TIOCMBIC, &bits);
    line.dtr_dropped = true;
  } else {
    end_connection(line);
  }
  line.carrier_lost = true;
}

// Sends bytes as they are (telnet replies, or already escaped output).
void send_raw_bytes(caller_line& line, std::string_view bytes);

void open_telnet(caller_line& line, int fd) {
  line.kind = line_kind::telnet;
  attach(line, fd, fd);
  send_raw_bytes(line, telnet_greeting());
}

caller_line open_inherited(std::string_view number, bool telnet) {
  int fd = -1;
  if (!parse_descriptor(number, fd)) throw run_time_error("caller line: not a descriptor number: " + std::string(number));
  caller_line line;
  if (telnet) {
    open_telnet(line, fd);
    return line;
  }
  attach(line, fd, fd);
  if (::isatty(fd)) {
    line.kind = line_kind::serial;
    take_terminal(line, fd, true);
  } else {
    line.kind = line_kind::socket;
  }
  return line;
}

caller_line open_stdio() {
  caller_line line;
  line.kind = line_kind::stdio;
  attach(line, 0, 1);
  if (::isatty(0)) take_terminal(line, 0, false);
  return line;
}

caller_line open_device(const std::string& path) {
  unique_fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) throw run_time_error("caller line: cannot open " + path + ": " + system_error_text());
  if (!::isatty(fd.get())) throw run_time_error("caller line: " + path + " is not a serial device");
  caller_line line;
  line.kind = line_kind::serial;
  line.owned = std::move(fd);
  line.in_fd = line.out_fd = line.owned.get();
  take_terminal(line, line.in_fd, true);
  return line;
}

// Blocks until the listening socket has a caller, a tick at a time, so that
// SIGTERM and SIGINT still end the wait and the watch is asked each tick.
void await_connection(int listener, const std::string& address, const listen_watch& watch) {
  for (;;) {
    if (terminate_signalled() || hangup_signalled()) throw run_time_error("caller line: stopped waiting for a call on " + address);
    if (watch.keep_waiting && !watch.keep_waiting())
      throw run_time_error("caller line: the sysop stopped waiting for a call on " + address);
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = {listener, POLLIN, 0};
    const int wake = signal_wake_fd();
    if (wake >= 0) fds[n++] = {wake, POLLIN, 0};
    const int keys = watch.wake_fd ? watch.wake_fd() : -1;
    if (keys >= 0) fds[n++] = {keys, POLLIN, 0};
    int r = ::poll(fds, n, milliseconds_to_next_tick());
    if (r < 0 && errno != EINTR) throw run_time_error("caller line: waiting on " + address + ": " + system_error_text());
    if (r > 0 && (fds[0].revents & POLLIN)) return;
    if (r > 0 && wake >= 0 && (fds[1].revents & POLLIN)) drain_signal_wake();
  }
}

// The port of a listening address: a number from 1 to 65535, nothing else
// (a service name or a larger number would listen somewhere unexpected).
bool parse_port(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc{} && end == text.data() + text.size() && port >= 1 && port <= 65535;
}

// The address a socket is bound to, as the sysop would type it.
std::string bound_address(int fd, const std::string& fallback) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return fallback;
  char host[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  return fallback;
}

// Why a listening address would be refused; "" when it is sound.
std::string listen_address_problem(std::string_view where) {
  const std::string address(where);
  const std::size_t colon = where.rfind(':');
  if (colon == std::string_view::npos) return "listen needs HOST:PORT, not " + address;
  int port = 0;
  if (!parse_port(where.substr(colon + 1), port))
    return "cannot listen on " + address + ": the port must be a number from 1 to 65535";
  return {};
}

caller_line open_listening(std::string_view where, const listen_watch& watch) {
  std::string address(where);
  if (const std::string problem = listen_address_problem(where); !problem.empty())
    throw run_time_error("caller line: " + problem);
  std::size_t colon = where.rfind(':');
  std::string host(where.substr(0, colon));
  int port_number = 0;
  parse_port(where.substr(colon + 1), port_number);
  const std::string port = std::to_string(port_number);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int error = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (error != 0) throw run_time_error("caller line: cannot listen on " + address + ": " + ::gai_strerror(error));

  unique_fd listener;
  std::string failure = "no address";
  for (addrinfo* a = found; a && !listener; a = a->ai_next) {
    unique_fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd) continue;
    int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd.get(), 1) == 0) {
      listener = std::move(fd);
    } else {
      failure = system_error_text();
    }
  }
  ::freeaddrinfo(found);
  if (!listener) throw run_time_error("caller line: cannot listen on " + address + ": " + failure);
  if (watch.listening) watch.listening(bound_address(listener.get(), address));

  unique_fd caller;
  while (!caller) {
    await_connection(listener.get(), address, watch);
    caller.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!caller && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
      throw run_time_error("caller line: accepting on " + address + ": " + system_error_text());
  }
  caller_line line;
  line.owned = std::move(caller);
  open_telnet(line, line.owned.get());
  return line;
}

bool line_open(const caller_line& line) { return line.kind != line_kind::none && line.in_fd >= 0; }

// Waits at most one tick for the descriptor to take more output.
// False when the line has gone (POLLHUP/POLLERR).
bool await_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r = ::poll(&p, 1, milliseconds_to_next_tick());
  if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) return false;
  return true;
}

void send_raw_bytes(caller_line& line, std::string_view bytes) {
  std::size_t sent = 0;
  std::int64_t last_progress = monotonic_milliseconds();
  for (;;) {
    const std::size_t before = sent;
    const write_outcome result = write_from(line.out_fd, bytes, sent);
    if (result == write_outcome::all_written) return;
    if (result == write_outcome::failed) {
      line.carrier_lost = true;  // EPIPE, ECONNRESET, EIO: the other side is gone
      return;
    }
    if (sent != before) last_progress = monotonic_milliseconds();
    if (hangup_signalled()) {
      line.carrier_lost = true;
      return;
    }
    if (terminate_signalled()) return;  // ending anyway: a stalled line holds nothing up
    if (!await_writable(line.out_fd)) {
      line.carrier_lost = true;
      return;
    }
    if (monotonic_milliseconds() - last_progress >= line.stall_limit_ms) {
      end_stalled_line(line);
      return;
    }
  }
}

// One key into the ring; the LF or NUL of a CR LF or CR NUL is dropped, so
// that Enter is one key on every kind of line, and DEL is Backspace (the
// Backspace key of most terminals sends it).
void take_key(caller_line& line, int key, bool keep) {
  const bool enter_tail = line.after_carriage_return && (key == line_feed || key == nul);
  line.after_carriage_return = key == carriage_return;
  if (enter_tail || !keep) return;
  if (key == del) key = backspace;
  if (line.receive_count == line.receive.size()) return;  // never: the reads leave room
  line.receive[(line.receive_head + line.receive_count) % line.receive.size()] = static_cast<std::uint16_t>(key);
  ++line.receive_count;
}

// Received bytes (already free of telnet commands) into the ring: an
// escape sequence of the caller's terminal becomes one key that is no
// character, and a UTF-8 caller's characters become code page 437. Bytes to
// be thrown away (keep false) still move the decoding on.
void accept_received(caller_line& line, const std::uint8_t* bytes, std::size_t count, bool keep) {
  for (std::size_t i = 0; i < count; ++i) {
    const completed_keys keys = read_escape_byte(line.escape, bytes[i]);
    for (int k = 0; k < keys.count; ++k) {
      int key = keys.key[static_cast<std::size_t>(k)];
      if (key != terminal_key && line.charset == line_charset::utf8) {
        key = utf8_decode_byte(line.decoder, static_cast<std::uint8_t>(key));
        if (key < 0) continue;
      }
      take_key(line, key, keep);
    }
  }
}

// Takes one read's worth of bytes from the kernel, at most `room` of them.
// Returns the count read; marks the carrier lost on end of file or error.
std::size_t receive_once(caller_line& line, std::size_t room, bool keep) {
  std::uint8_t buffer[4096];
  if (room > sizeof buffer) room = sizeof buffer;
  ssize_t n = ::read(line.in_fd, buffer, room);
  if (n == 0) {
    line.carrier_lost = true;
    return 0;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) line.carrier_lost = true;
    return 0;
  }
  std::size_t got = static_cast<std::size_t>(n);
  ++line.reads;
  if (line.kind == line_kind::telnet) {
    // Neither the filter nor what follows gives more keys than it was fed
    // bytes, but for one ESC held back from an earlier read: the ring has
    // room for what comes out.
    std::string data, replies;
    telnet_receive(line.telnet, std::string_view(reinterpret_cast<const char*>(buffer), got), data, replies);
    if (!replies.empty()) send_raw_bytes(line, replies);
    accept_received(line, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), keep);
    return got;
  }
  accept_received(line, buffer, got, keep);
  return got;
}

// Reads until the kernel has nothing more, the line has gone or the ring is
// full (then the kernel keeps the rest until the door takes some), so that
// an end of file behind the last bytes is seen at once. One place is kept
// for an ESC held back from an earlier read.
void receive_available(caller_line& line) {
  while (line_open(line) && !line.carrier_lost) {
    const std::size_t free = line.receive.size() - line.receive_count;
    if (free <= 1 || receive_once(line, free - 1, true) == 0) return;
  }
}

}  // namespace

caller_line open_caller_line(const std::string& spec, const listen_watch& watch) {
  std::string_view s(spec);
  if (s == "stdio") return open_stdio();
  if (s.starts_with("fd:")) return open_inherited(s.substr(3), false);
  if (s.starts_with("telnet:")) return open_inherited(s.substr(7), true);
  if (s.starts_with("listen:")) return open_listening(s.substr(7), watch);
  if (s.empty()) throw run_time_error("caller line: no line named");
  return open_device(spec);
}

std::string line_spec_problem(const std::string& spec) {
  std::string_view s(spec);
  int fd = -1;
  if (s.starts_with("fd:") && !parse_descriptor(s.substr(3), fd)) return "not a descriptor number: " + spec.substr(3);
  if (s.starts_with("telnet:") && !parse_descriptor(s.substr(7), fd))
    return "not a descriptor number: " + spec.substr(7);
  if (s.starts_with("listen:")) return listen_address_problem(s.substr(7));
  return {};
}

std::string serial_device_for_port(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

std::string line_name(const caller_line& line) {
  if (line.kind == line_kind::telnet) return "Telnet";
  if (line.kind == line_kind::serial && line.owned) return "Serial";
  struct stat st {};
  if (line.in_fd < 0 || ::fstat(line.in_fd, &st) != 0) return "Stdio";
  if (S_ISSOCK(st.st_mode)) return "Socket";
  if (S_ISCHR(st.st_mode) && ::isatty(line.in_fd)) return "Terminal";
  if (S_ISFIFO(st.st_mode)) return "Pipe";
  return "Stdio";
}

bool line_keys_waiting(caller_line& line) {
  if (line.receive_count == 0) receive_available(line);
  return line.receive_count > 0;
}

int line_read_key(caller_line& line) {
  if (!line_keys_waiting(line)) return -1;
  const int key = line.receive[line.receive_head];
  line.receive_head = (line.receive_head + 1) % line.receive.size();
  --line.receive_count;
  return key;
}

void line_waited(caller_line& line) {
  if (!escape_pending(line.escape)) return;
  const std::uint64_t reads_before = line.reads;
  receive_available(line);
  // Something came: the sequence goes on, or was settled by what came.
  if (line.reads != reads_before) return;
  const int key = settle_escape(line.escape);
  if (key >= 0) take_key(line, key, true);
}

void line_write(caller_line& line, std::string_view bytes) {
  if (!line_open(line) || bytes.empty()) return;
  if (hangup_signalled()) line.carrier_lost = true;
  if (line.carrier_lost || line.hung_up) return;
  std::string encoded;
  if (line.charset == line_charset::utf8) {
    append_cp437_as_utf8(bytes, encoded);
    bytes = encoded;
  }
  if (line.kind == line_kind::telnet) {
    send_raw_bytes(line, telnet_escape(bytes));
  } else {
    send_raw_bytes(line, bytes);
  }
}

bool line_carrier_lost(caller_line& line) {
  if (line.kind == line_kind::none) return false;
  if (line.carrier_lost) return true;
  if (!line_open(line)) return false;
  if (hangup_signalled()) line.carrier_lost = true;
  if (line.carrier_lost) return true;
  if (line.has_modem_lines) {
    int bits = 0;
    if (::ioctl(line.in_fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) line.carrier_lost = true;
  }
  // End of file is only seen by reading; bytes read here wait in the ring.
  if (!line.carrier_lost) receive_available(line);
  return line.carrier_lost;
}

void line_set_dtr(caller_line& line, bool on) {
  if (!line_open(line)) return;
  if (line.has_modem_lines) {
    int bits = TIOCM_DTR;
    const bool set = ::ioctl(line.out_fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
    trace(trace_topic::line, on ? "DTR on" : "DTR off", set ? "" : ": not set");
    return;
  }
  if (on || line.hung_up) return;
  // A connection has no DTR: dropping it ends the connection for good.
  end_connection(line);
  line.hung_up = true;
  trace(trace_topic::line, "DTR off: the connection ended");
}

void line_flush_input(caller_line& line) {
  line.receive_head = line.receive_count = 0;
  if (line_open(line) && !line.carrier_lost) {
    if (::isatty(line.in_fd)) ::tcflush(line.in_fd, TCIFLUSH);
    // Bounded, so that a caller who floods the line cannot hold the door here.
    for (int i = 0; i < 16 && !line.carrier_lost; ++i) {
      if (receive_once(line, line.receive.size(), false) == 0) break;
    }
  }
  // An ESC typed ahead goes with the rest, not as a key after the flush.
  settle_escape(line.escape);
}

int line_poll_fd(const caller_line& line) {
  if (!line_open(line) || line.carrier_lost || line.hung_up) return -1;
  return line.in_fd;
}

void close_caller_line(caller_line& line) {
  if (line.kind == line_kind::none) return;
  if (line.dtr_dropped && line.in_fd >= 0) {
    int bits = TIOCM_DTR;
    ::ioctl(line.in_fd, TIOCMBIS, &bits);  // the BBS gets its modem line back as it had it
  }
  restore_terminal(line);
  restore_descriptor_flags(line);
  line.owned.reset();
  line.in_fd = line.out_fd = -1;
  line.kind = line_kind::none;
}

}  // namespace vel
