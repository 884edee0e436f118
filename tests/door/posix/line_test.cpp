// The caller line over real descriptors: socketpairs as inherited sockets
// and telnet connections, a listening address, a pty as a serial device and
// as standard input/output.
#include "door/posix/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/errors.h"
#include "door/posix/signals.h"

namespace vel {
namespace {

// Upper bound for anything the tests wait on; never a fixed sleep.
constexpr int generous_ms = 5000;

struct socket_pair {
  int door = -1, peer = -1;
  explicit socket_pair(int type = SOCK_STREAM) {
    int fds[2];
    if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) == 0) {
      door = fds[0];
      peer = fds[1];
    }
  }
  ~socket_pair() {
    if (door >= 0) ::close(door);
    if (peer >= 0) ::close(peer);
  }
  void close_peer() {
    ::close(peer);
    peer = -1;
  }
};

struct open_line {
  caller_line line;
  explicit open_line(const std::string& spec) : line(open_caller_line(spec)) {}
  ~open_line() { close_caller_line(line); }
};

// Everything the peer gets within the bound, until `want` bytes have come.
std::string peer_receive(int fd, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, generous_ms) <= 0) break;
    char buffer[8192];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// What the peer has been sent so far, without waiting.
std::string peer_pending(int fd) {
  std::string got;
  char buffer[8192];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

void peer_send(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// The door's bytes as they arrive, until `want` have come or the bound.
std::string door_receive(caller_line& line, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    int b = line_read_byte(line);
    if (b >= 0) {
      got.push_back(static_cast<char>(b));
      continue;
    }
    if (line_carrier_lost(line)) break;
    pollfd p{line_poll_fd(line), POLLIN, 0};
    if (::poll(&p, 1, generous_ms) <= 0) break;
  }
  return got;
}

bool await_carrier_loss(caller_line& line) {
  for (int i = 0; i < 100 && !line_carrier_lost(line); ++i) {
    pollfd p{line.in_fd, POLLIN, 0};
    ::poll(&p, 1, generous_ms / 100);
  }
  return line_carrier_lost(line);
}

std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back(static_cast<char>(v));
  return s;
}

class CallerLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { install_signal_handlers(); }
};

TEST_F(CallerLine, InheritedSocketCarriesBytesBothWays) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  EXPECT_EQ(l.line.kind, line_kind::socket);
  EXPECT_FALSE(line_bytes_waiting(l.line));
  EXPECT_EQ(line_read_byte(l.line), -1);
  peer_send(pair.peer, b({'a', 0, 255, 13, 10}));
  EXPECT_EQ(door_receive(l.line, 5), b({'a', 0, 255, 13, 10}));
  line_write(l.line, b({'x', 255, 0, '\n'}));
  EXPECT_EQ(peer_receive(pair.peer, 4), b({'x', 255, 0, '\n'}));
  EXPECT_FALSE(line_carrier_lost(l.line));
}

TEST_F(CallerLine, OneTextGoesOutInOneWrite) {
  // A datagram-style pair shows each write() as one message at the peer.
  socket_pair pair(SOCK_SEQPACKET);
  open_line l("fd:" + std::to_string(pair.door));
  std::string text(3000, 'z');
  line_write(l.line, text);
  line_write(l.line, "second");
  char buffer[65536];
  EXPECT_EQ(::recv(pair.peer, buffer, sizeof buffer, 0), 3000);
  EXPECT_EQ(::recv(pair.peer, buffer, sizeof buffer, 0), 6);
}

TEST_F(CallerLine, PeerCloseIsCarrierLoss) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  peer_send(pair.peer, "bye");
  pair.close_peer();
  // Bytes sent before the hang-up are still delivered, then the loss shows.
  EXPECT_EQ(door_receive(l.line, 3), "bye");
  EXPECT_TRUE(await_carrier_loss(l.line));
  EXPECT_EQ(line_poll_fd(l.line), -1);
}

TEST_F(CallerLine, WriteToClosedPeerIsCarrierLossNotSigpipe) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  pair.close_peer();
  line_write(l.line, "anyone there?");
  EXPECT_TRUE(l.line.carrier_lost);
  line_write(l.line, "dropped silently");
  EXPECT_TRUE(line_carrier_lost(l.line));
}

TEST_F(CallerLine, StalledWriteCountsAsCarrierLoss) {
  socket_pair pair;
  int small = 4096;
  ::setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  open_line l("fd:" + std::to_string(pair.door));
  l.line.stall_limit_ms = 100;
  line_write(l.line, std::string(4 << 20, 'w'));  // the peer never reads
  EXPECT_TRUE(l.line.carrier_lost);
}

TEST_F(CallerLine, ReceiveRingNeverGrowsAndLosesNothing) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  std::string flood;
  for (int i = 0; i < 10000; ++i) flood.push_back(static_cast<char>(i * 7));
  std::thread sender([&] { peer_send(pair.peer, flood); });
  // Let the kernel hold more than the ring before the door takes any.
  pollfd p{pair.door, POLLIN, 0};
  ::poll(&p, 1, generous_ms);
  for (int i = 0; i < 8; ++i) {
    line_bytes_waiting(l.line);
    EXPECT_LE(l.line.receive_count, l.line.receive.size());
  }
  std::string got = door_receive(l.line, flood.size());
  sender.join();
  EXPECT_EQ(got, flood);
}

TEST_F(CallerLine, FlushInputDropsWhatWaits) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  peer_send(pair.peer, "typed ahead");
  EXPECT_EQ(door_receive(l.line, 1), "t");
  line_flush_input(l.line);
  EXPECT_FALSE(line_bytes_waiting(l.line));
  peer_send(pair.peer, "new");
  EXPECT_EQ(door_receive(l.line, 3), "new");
}

TEST_F(CallerLine, HangUpShutsTheConnectionForGood) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  line_set_dtr(l.line, false);
  EXPECT_TRUE(l.line.hung_up);
  EXPECT_EQ(peer_receive(pair.peer, 1), "");  // the peer sees end of file
  line_set_dtr(l.line, true);
  line_write(l.line, "after");
  EXPECT_EQ(peer_pending(pair.peer), "");
}

TEST_F(CallerLine, TelnetGreetsFiltersAndEscapes) {
  socket_pair pair;
  open_line l("telnet:" + std::to_string(pair.door));
  EXPECT_EQ(l.line.kind, line_kind::telnet);
  EXPECT_EQ(peer_receive(pair.peer, 6), b({255, 251, 1, 255, 251, 3}));

  // A request split across two sends, answered once though asked twice.
  peer_send(pair.peer, b({'a', 255}));
  EXPECT_EQ(door_receive(l.line, 1), "a");
  peer_send(pair.peer, b({253, 24, 'b', 255, 253, 24, 255, 255, 13, 0, 'c', 13, 10, 'd'}));
  EXPECT_EQ(door_receive(l.line, 6), b({'b', 255, 13, 'c', 13, 'd'}));
  EXPECT_EQ(peer_pending(pair.peer), b({255, 252, 24}));

  line_write(l.line, b({'x', 255, 'y'}));
  EXPECT_EQ(peer_receive(pair.peer, 4), b({'x', 255, 255, 'y'}));
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

int try_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

int connect_when_listening(int port) {
  for (int i = 0; i < 500; ++i) {
    int fd = try_connect(port);
    if (fd >= 0) return fd;
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 10);  // the door is not listening yet
  }
  return -1;
}

TEST_F(CallerLine, ListensForOneTelnetCaller) {
  int port = free_port();
  int client = -1;
  std::thread caller([&] { client = connect_when_listening(port); });
  open_line l("listen:127.0.0.1:" + std::to_string(port));
  caller.join();
  ASSERT_GE(client, 0);
  EXPECT_EQ(l.line.kind, line_kind::telnet);
  EXPECT_EQ(peer_receive(client, 6), b({255, 251, 1, 255, 251, 3}));
  peer_send(client, "hi");
  EXPECT_EQ(door_receive(l.line, 2), "hi");
  // Only one caller: the listening socket is gone.
  EXPECT_LT(try_connect(port), 0);
  ::close(client);
  EXPECT_TRUE(await_carrier_loss(l.line));
}

TEST_F(CallerLine, SigtermEndsTheWaitForACaller) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    install_signal_handlers();
    ::write(ready[1], "r", 1);
    try {
      open_caller_line("listen:127.0.0.1:" + std::to_string(free_port()));
    } catch (const run_time_error&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  char r;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CallerLine, BadSpecsThrow) {
  for (std::string spec : {"", "fd:", "fd:x", "fd:-1", "fd:9999", "telnet:abc", "listen:nowhere", "/nonexistent/ttyS9", "/dev/null"}) {
    EXPECT_THROW(open_caller_line(spec), run_time_error) << spec;
  }
}

struct pty_pair {
  int master = -1;
  std::string slave_path;
  pty_pair() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave_path = ::ptsname(master);
  }
  ~pty_pair() {
    if (master >= 0) ::close(master);
  }
};

TEST_F(CallerLine, PtyAsSerialDeviceIsRawAndLosesCarrierWithItsMaster) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave_path.empty());
  // A second handle on the slave keeps it open to look at its settings.
  int watcher = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios before {};
  ::tcgetattr(watcher, &before);
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    open_line l(pty.slave_path);
    EXPECT_EQ(l.line.kind, line_kind::serial);
    EXPECT_FALSE(l.line.has_modem_lines);
    struct termios during {};
    ::tcgetattr(watcher, &during);
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_FALSE(during.c_iflag & ICRNL);

    peer_send(pty.master, "a\rb\n");
    EXPECT_EQ(door_receive(l.line, 4), "a\rb\n");
    line_write(l.line, "x\ny");
    EXPECT_EQ(peer_receive(pty.master, 3), "x\ny");
    ::close(watcher);
    watcher = -1;
    ::close(pty.master);
    pty.master = -1;
    EXPECT_TRUE(await_carrier_loss(l.line));
  }
}

TEST_F(CallerLine, ClosingRestoresTheTerminal) {
  pty_pair pty;
  int watcher = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios before {};
  ::tcgetattr(watcher, &before);
  {
    open_line l(pty.slave_path);
  }
  struct termios after {};
  ::tcgetattr(watcher, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  ::close(watcher);
}

TEST_F(CallerLine, StdioOnATerminalIsRawForTheRunOnly) {
  pty_pair pty;
  EXPECT_EXIT(
      {
        int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        int flags_before = ::fcntl(0, F_GETFL);
        caller_line line = open_caller_line("stdio");
        struct termios during {};
        ::tcgetattr(0, &during);
        bool raw = !(during.c_lflag & (ECHO | ICANON | ISIG)) && !(during.c_oflag & OPOST) && (::fcntl(1, F_GETFL) & O_NONBLOCK);
        line_write(line, "x\n");
        close_caller_line(line);
        struct termios after {};
        ::tcgetattr(0, &after);
        bool restored = (after.c_lflag & ECHO) && (after.c_oflag & OPOST) && ::fcntl(0, F_GETFL) == flags_before;
        bool still_open = ::fcntl(0, F_GETFD) >= 0 && ::fcntl(1, F_GETFD) >= 0;
        std::_Exit(raw && restored && still_open ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(peer_receive(pty.master, 2), "x\n");
}

}  // namespace
}  // namespace vel
