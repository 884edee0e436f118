// The caller line over real descriptors: socketpairs as inherited sockets
// and telnet connections, a listening address, a pty as a serial device and
// as standard input/output, pipes; the keys as they arrive, UTF-8 callers,
// and the hang-up that every kind of line makes visible to the other side.
#include "door/posix/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/errors.h"
#include "door/posix/process.h"
#include "door/posix/signals.h"
#include "support/port_support.h"
#include "support/pty_support.h"

namespace vel {
namespace {

// Upper bound for anything the tests wait on; never a fixed sleep.
constexpr int generous_ms = 5000;

// A connected pair in which `door` is handed to the line by number and `peer` plays the caller. If
// socketpair fails, both stay -1 and the spec becomes "fd:-1", which open_caller_line refuses with
// an exception, so the test stops there.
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
  // The -1 keeps the destructor from closing the number a second time, when it may already belong
  // to another descriptor.
  void close_peer() {
    ::close(peer);
    peer = -1;
  }
};

// Closes the line at the end of the scope, also when an ASSERT leaves the test early. Declare it
// after the socket_pair it uses: it is then destroyed first, while the door's descriptor is still
// open.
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
    // The bound holds for each wait, not for the whole call: every piece that arrives starts a new
    // 5000 ms.
    if (::poll(&p, 1, generous_ms) <= 0) break;
    char buffer[8192];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // End of file and errors both end the loop with what has come so far, so a test for a hang-up
    // can expect an empty string. A read may also bring more than `want`, which a comparison then
    // shows as a difference.
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// What the peer has been sent so far, without waiting.
std::string peer_pending(int fd) {
  std::string got;
  char buffer[8192];
  // MSG_DONTWAIT makes recv fail at once when nothing waits, and that ends the loop. recv works on
  // sockets only, so pipes and ptys need peer_receive.
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// The ASSERT leaves only this helper, not the test that called it. The descriptor is a blocking
// one, so a large text can hold the calling thread until the other side reads.
void peer_send(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// The door's bytes as they arrive, until `want` have come or the bound.
std::string door_receive(caller_line& line, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    // Keys are taken before the carrier is looked at, so that bytes sent ahead of a hang-up are
    // still returned. A terminal_key would be narrowed to a char like any byte, so tests that send
    // key sequences use keys_taken instead.
    int b = line_read_key(line);
    if (b >= 0) {
      got.push_back(static_cast<char>(b));
      continue;
    }
    // After a loss line_poll_fd gives -1, which poll ignores. Without this check the loop would
    // sit out the whole bound on a dead line.
    if (line_carrier_lost(line)) break;
    pollfd p{line_poll_fd(line), POLLIN, 0};
    if (::poll(&p, 1, generous_ms) <= 0) break;
  }
  return got;
}

// Up to 100 rounds of 50 ms, 5000 ms in total. The poll only paces the loop and its result is
// ignored; line_carrier_lost decides.
bool await_carrier_loss(caller_line& line) {
  for (int i = 0; i < 100 && !line_carrier_lost(line); ++i) {
    pollfd p{line.in_fd, POLLIN, 0};
    ::poll(&p, 1, generous_ms / 100);
  }
  return line_carrier_lost(line);
}

// Builds byte strings from numbers, because a zero inside a string literal would end the
// conversion to std::string. b({'a', 0, 255}) is three bytes long.
std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back(static_cast<char>(v));
  return s;
}

class CallerLine : public ::testing::Test {
 protected:
  // Once for the suite is enough, since signal handlers belong to the process and not to a single
  // test.
  static void SetUpTestSuite() { install_signal_handlers(); }
};

TEST_F(CallerLine, InheritedSocketCarriesBytesBothWays) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  EXPECT_EQ(l.line.kind, line_kind::socket);
  EXPECT_FALSE(line_keys_waiting(l.line));
  EXPECT_EQ(line_read_key(l.line), -1);
  // On a plain socket 0 and 255 are ordinary keys. The 10 stands before the 13 because a LF right
  // after a CR would be swallowed as part of the same Enter, leaving four keys instead of five.
  peer_send(pair.peer, b({'a', 0, 255, 10, 13}));
  EXPECT_EQ(door_receive(l.line, 5), b({'a', 0, 255, 10, 13}));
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
  // Each recv returns one message, so the sizes show the writes: a text sent in pieces would give
  // less than 3000 here, and two texts joined would give 3006.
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
  // With the carrier gone there is nothing left to poll, so a caller of line_poll_fd gets -1
  // rather than a descriptor that is forever ready.
  EXPECT_EQ(line_poll_fd(l.line), -1);
}

TEST_F(CallerLine, WriteToClosedPeerIsCarrierLossNotSigpipe) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  pair.close_peer();
  line_write(l.line, "anyone there?");
  // The field is read directly, before line_carrier_lost is called, to show that the failed write
  // itself noted the loss. A SIGPIPE with its default action would have ended the test process at
  // that write.
  EXPECT_TRUE(l.line.carrier_lost);
  line_write(l.line, "dropped silently");
  EXPECT_TRUE(line_carrier_lost(l.line));
}

// Reads until end of file or the bound; true at end of file.
bool peer_reads_to_end(int fd) {
  // Data still in the buffers is read and thrown away first, since end of file shows only behind
  // it.
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, generous_ms) <= 0) return false;
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

TEST_F(CallerLine, StalledWriteCountsAsCarrierLossAndEndsTheConnection) {
  socket_pair pair;
  // A small send buffer makes the write stall early.
  int small = 4096;
  ::setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  open_line l("fd:" + std::to_string(pair.door));
  l.line.stall_limit_ms = 100;
  // 4 << 20 is 4 MiB, far more than the buffers of the pair take, so the write has to wait for a
  // peer that reads nothing and runs into the 100 ms limit set above.
  line_write(l.line, std::string(4 << 20, 'w'));  // the peer never reads
  EXPECT_TRUE(l.line.carrier_lost);
  EXPECT_TRUE(line_carrier_lost(l.line));
  // The BBS sees the end too, though the door keeps its descriptor.
  EXPECT_TRUE(peer_reads_to_end(pair.peer));
}

struct key_case {
  const char* name;
  const char* kind;  // "fd" or "telnet"
  line_charset charset;
  // Each string is one arrival, so a row can cut a sequence, a UTF-8 character or a telnet command
  // at a chosen place.
  std::vector<std::string> reads;
  std::string keys;  // "<key>" for a key the terminal sent as a sequence
};

// The keys waiting, with "<key>" for each terminal_key.
std::string keys_taken(caller_line& line) {
  std::string keys;
  // Takes only what can be had now and does not poll. An ESC that may still begin a sequence is
  // held back by the line and is missing from the result until line_waited settles it.
  for (int key; (key = line_read_key(line)) >= 0;) {
    if (key == terminal_key) {
      keys += "<key>";
    } else {
      keys.push_back(static_cast<char>(key));
    }
  }
  return keys;
}

TEST_F(CallerLine, KeysAsTheyArrive) {
  using enum line_charset;
  // UTF-8 rows expect code page 437 bytes: C3 A9 is é, which is 0x82 there, and C3 BC is ü, 0x81.
  // Literals such as "\x7f" "c" are split because a hex escape takes in every hex digit after it,
  // so "\x7fc" would be one oversized character. In "\r\r\n\n" the second CR claims the first LF,
  // which leaves CR, CR, LF.
  const std::vector<key_case> cases = {
      {"CR LF is one Enter", "fd", cp437, {"a\r\nb"}, "a\rb"},
      {"CR NUL is one Enter", "fd", cp437, {b({'a', 13, 0, 'b'})}, "a\rb"},
      {"the LF in a later read", "fd", cp437, {"a\r", "\nb"}, "a\rb"},
      {"a lone LF stays a key", "fd", cp437, {"a\nb\n"}, "a\nb\n"},
      {"LF before CR stays", "fd", cp437, {"\n\r"}, "\n\r"},
      {"only one LF belongs to a CR", "fd", cp437, {"\r\r\n\n"}, "\r\r\n"},
      {"a lone NUL stays a key", "fd", cp437, {b({0, 'x'})}, b({0, 'x'})},
      {"telnet: a command between CR and NUL", "telnet", cp437, {"x\r", b({255, 241, 0, 'y'})}, "x\ry"},
      {"telnet: CR LF", "telnet", cp437, {"p\r\n"}, "p\r"},
      {"telnet: 255 after CR is a key", "telnet", cp437, {b({13, 255, 255})}, b({13, 255})},
      {"UTF-8 split across reads, then CR LF", "fd", utf8, {"Caf\xC3", "\xA9\r\n"}, "Caf\x82\r"},
      {"UTF-8 line art", "fd", utf8, {"\xE2\x95\x94\xE2\x95\x90"}, "\xC9\xCD"},
      {"UTF-8 cut short, stray continuation", "fd", utf8, {"\xC3" "a", "\xA9"}, "a"},
      {"UTF-8 over telnet, split", "telnet", utf8, {"\xC3", "\xBC\r", b({0})}, "\x81\r"},
      {"DEL is Backspace", "fd", cp437, {"ab\x7f\x7f" "c\b"}, "ab\b\bc\b"},
      {"DEL from a UTF-8 caller over telnet", "telnet", utf8, {"x\x7f"}, "x\b"},
      {"cursor keys", "fd", cp437, {"a\x1b[Db\x1b[C\x1b[A\x1b[B"}, "a<key>b<key><key><key>"},
      {"Delete, Home, End (VT220)", "telnet", cp437, {"x\x1b[3~\x1b[1~\x1b[4~y"}, "x<key><key><key>y"},
      {"application cursor keys and F1 (SS3)", "fd", cp437, {"\x1bOD\x1bOP"}, "<key><key>"},
      {"a key with a modifier", "fd", cp437, {"\x1b[1;5C."}, "<key>."},
      {"a sequence split across reads", "telnet", cp437, {"\x1b", "[", "3", "~z"}, "<key>z"},
      {"ESC and a letter are two keys", "fd", cp437, {"\x1bx\x1b" "j"}, "\x1bx\x1bj"},
      {"ESC ESC, then an arrow", "fd", cp437, {"\x1b\x1b[A"}, "\x1b<key>"},
      {"a sequence broken by Enter", "fd", cp437, {"\x1b[12\r\n"}, "\r"},
      {"SS3 broken by a control byte", "fd", cp437, {"\x1bO\x01q"}, "\x01q"},
      {"a UTF-8 caller's arrow and letter", "fd", utf8, {"\x1b[A\xC3\xA9"}, "<key>\x82"},
      {"a lone ESC waits for what follows", "fd", cp437, {"ab\x1b"}, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    socket_pair pair;
    open_line l(std::string(c.kind) + ":" + std::to_string(pair.door));
    // Set before anything is sent, since bytes are turned into keys according to the charset.
    l.line.charset = c.charset;
    // Each piece is taken in by a read of its own.
    for (const auto& piece : c.reads) {
      peer_send(pair.peer, piece);
      // Takes in what has arrived without using up a key. Left out, the pieces could join in the
      // socket buffer and come in one read, and the rows about split input would prove nothing.
      line_keys_waiting(l.line);
    }
    EXPECT_EQ(keys_taken(l.line), c.keys);
  }
}

TEST_F(CallerLine, AnEscThatNothingFollowsIsTheEscKeyAfterAWait) {
  socket_pair pair;
  open_line l("telnet:" + std::to_string(pair.door));
  peer_receive(pair.peer, 6);  // the greeting
  peer_send(pair.peer, "a\x1b");
  EXPECT_EQ(keys_taken(l.line), "a");
  // Tells the line that the wait for the rest of a sequence is over. Only then does the held ESC
  // become a key of its own.
  line_waited(l.line);
  EXPECT_EQ(keys_taken(l.line), "\x1b");
  // The rest of a sequence that comes before the wait ends makes one key.
  peer_send(pair.peer, "\x1b");
  EXPECT_EQ(keys_taken(l.line), "");
  peer_send(pair.peer, "[D");
  // The "[D" is still unread at this point, so line_waited has to take in what has arrived before
  // it decides. Otherwise the result would be ESC, "[" and "D" instead of one key.
  line_waited(l.line);
  EXPECT_EQ(keys_taken(l.line), "<key>");
  // An unfinished sequence is dropped; what comes later is a key again.
  peer_send(pair.peer, "\x1b[2");
  EXPECT_EQ(keys_taken(l.line), "");
  // The wait ends with "ESC [ 2" unfinished and forgets it. If it were kept, the "~" sent next
  // would complete it and give "<key>".
  line_waited(l.line);
  peer_send(pair.peer, "~");
  EXPECT_EQ(keys_taken(l.line), "~");
  // An ESC typed ahead goes with a flush.
  peer_send(pair.peer, "\x1b");
  EXPECT_EQ(keys_taken(l.line), "");
  // The flush must also forget the ESC held back for a sequence, or the line_waited below would
  // still hand it out.
  line_flush_input(l.line);
  line_waited(l.line);
  EXPECT_EQ(keys_taken(l.line), "");
}

TEST_F(CallerLine, FlushedBytesStillEndAnEnter) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  peer_send(pair.peer, "typed\r");
  // The CR is thrown away, but the line still remembers that a LF may follow it. Without that
  // memory the four bytes read below would be "\nnex".
  line_flush_input(l.line);
  peer_send(pair.peer, "\nnext");
  EXPECT_EQ(door_receive(l.line, 4), "next");
}

TEST_F(CallerLine, Utf8CallerGetsGlyphsInOneWrite) {
  socket_pair pair(SOCK_SEQPACKET);
  open_line l("fd:" + std::to_string(pair.door));
  l.line.charset = line_charset::utf8;
  // C9, CD and BB become box glyphs of three UTF-8 bytes each, while the escape sequence and the
  // control bytes 0x16 and 0x01 pass unchanged. The single recv below shows that the longer text
  // still goes out in one write.
  line_write(l.line, "\xC9\xCD\xBB\x1b[1;37m\x16\x01\r\n");
  char buffer[256];
  ssize_t n = ::recv(pair.peer, buffer, sizeof buffer, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0)), "╔═╗\x1b[1;37m\x16\x01\r\n");

  // On telnet, byte 255 is a no-break space: no IAC to double.
  socket_pair telnet_pair;
  open_line t("telnet:" + std::to_string(telnet_pair.door));
  t.line.charset = line_charset::utf8;
  // The greeting is two telnet commands, WILL ECHO and WILL SUPPRESS-GO-AHEAD. Reading it first
  // leaves only the door's text for the next check.
  EXPECT_EQ(peer_receive(telnet_pair.peer, 6), b({255, 251, 1, 255, 251, 3}));
  // 255 becomes C2 A0 before telnet escaping is applied, so three bytes arrive in total.
  line_write(t.line, b({'a', 255}));
  EXPECT_EQ(peer_receive(telnet_pair.peer, 3), "a\xC2\xA0");
}

TEST_F(CallerLine, ReceiveRingNeverGrowsAndLosesNothing) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  std::string flood;
  // Steps of 7 pass through all 256 byte values, as 7 is odd. CR (13) is followed by 20 and not by
  // a LF, and ESC (27) by 34, so no byte is swallowed and the lengths match.
  for (int i = 0; i < 10000; ++i) flood.push_back(static_cast<char>(i * 7));
  // Sent from a thread of its own, because the write may block until the door reads, and this
  // thread does not read at first.
  std::thread sender([&] { peer_send(pair.peer, flood); });
  // Let the kernel hold more than the ring before the door takes any.
  pollfd p{pair.door, POLLIN, 0};
  ::poll(&p, 1, generous_ms);
  // No key is taken in these rounds, so the ring can only fill up. Its count has to stop at its
  // size, with the rest left in the kernel.
  for (int i = 0; i < 8; ++i) {
    line_keys_waiting(l.line);
    EXPECT_LE(l.line.receive_count, l.line.receive.size());
  }
  std::string got = door_receive(l.line, flood.size());
  sender.join();
  std::string keys = flood;  // none of its ESCs begins a sequence
  // The one change the line makes to these bytes: DEL comes out as Backspace.
  std::replace(keys.begin(), keys.end(), '\x7f', '\b');
  EXPECT_EQ(got, keys);
}

TEST_F(CallerLine, FlushInputDropsWhatWaits) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  peer_send(pair.peer, "typed ahead");
  EXPECT_EQ(door_receive(l.line, 1), "t");
  // What is left of the text may be in the line's ring or still in the kernel, and the flush has
  // to empty both.
  line_flush_input(l.line);
  EXPECT_FALSE(line_keys_waiting(l.line));
  peer_send(pair.peer, "new");
  EXPECT_EQ(door_receive(l.line, 3), "new");
}

TEST_F(CallerLine, HangUpShutsTheConnectionForGood) {
  socket_pair pair;
  open_line l("fd:" + std::to_string(pair.door));
  line_set_dtr(l.line, false);
  EXPECT_TRUE(l.line.hung_up);
  EXPECT_EQ(peer_receive(pair.peer, 1), "");  // the peer sees end of file
  // Raising DTR again does not bring the connection back, so the write below goes nowhere.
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
  // Getting the 'a' proves that the first piece, with its lone 255, was read before the rest is
  // sent.
  EXPECT_EQ(door_receive(l.line, 1), "a");
  // 253 24 completes DO for option 24. Then come 'b', the same request again, 255 255 as one 255,
  // CR NUL as one CR, 'c', CR LF as one CR, and 'd': six keys.
  peer_send(pair.peer, b({253, 24, 'b', 255, 253, 24, 255, 255, 13, 0, 'c', 13, 10, 'd'}));
  EXPECT_EQ(door_receive(l.line, 6), b({'b', 255, 13, 'c', 13, 'd'}));
  // One WON'T for option 24. It was sent while door_receive took the keys, so it can be read here
  // without waiting.
  EXPECT_EQ(peer_pending(pair.peer), b({255, 252, 24}));

  line_write(l.line, b({'x', 255, 'y'}));
  EXPECT_EQ(peer_receive(pair.peer, 4), b({'x', 255, 255, 'y'}));
}

using test::free_port;

// Returns a connected descriptor that the caller must close, or -1 when nobody accepts on the
// loopback port.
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

TEST_F(CallerLine, ListensForOneTelnetCaller) {
  int port = free_port();
  int client = -1;
  testing::AssertionResult listening = testing::AssertionFailure();
  // open_caller_line does not return until somebody calls, so the call has to come from another
  // thread.
  std::thread caller([&] {
    listening = test::wait_until_listening(port);
    client = try_connect(port);  // also after a failed wait, so that the door's wait ends
  });
  open_line l("listen:127.0.0.1:" + std::to_string(port));
  // The thread writes `listening` and `client`, so they may be read only after the join. It also
  // comes before the ASSERTs, because leaving the test with an unjoined thread would end the
  // process.
  caller.join();
  ASSERT_TRUE(listening);
  ASSERT_GE(client, 0) << "no connection to port " << port;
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
    // Told only once the handlers are in place; a SIGTERM before that would kill the child. The
    // signal may come before or during the wait for a caller, and both must end in run_time_error.
    // Exit status 0 means that it did, 1 that the wait ended otherwise, 3 that this write failed.
    if (::write(ready[1], "r", 1) != 1) ::_exit(3);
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

TEST_F(CallerLine, SysopGivesUpTheWaitForACaller) {
  listen_watch watch;
  std::string address;
  watch.listening = [&](const std::string& where) { address = where; };
  // Nobody calls in this test, so this answer is what ends the wait.
  watch.keep_waiting = [] { return false; };
  const int port = free_port();
  try {
    open_caller_line("listen:127.0.0.1:" + std::to_string(port), watch);
    ADD_FAILURE() << "the wait went on";
  } catch (const run_time_error& error) {
    EXPECT_NE(std::string(error.what()).find("stopped waiting for a call on 127.0.0.1:"), std::string::npos) << error.what();
  }
  EXPECT_EQ(address, "127.0.0.1:" + std::to_string(port));
}

TEST_F(CallerLine, BadSpecsThrow) {
  // 9999 is a number with no open descriptor behind it. The ports show the limits: 65536 is one
  // too many, 0 is refused, signs are not accepted although many parsers take them, and the last
  // one does not fit in 64 bits.
  for (std::string spec : {"", "fd:", "fd:x", "fd:-1", "fd:9999", "telnet:abc", "listen:nowhere", "/nonexistent/ttyS9", "/dev/null",
                           "listen:127.0.0.1:65536", "listen:127.0.0.1:0", "listen:127.0.0.1:", "listen:127.0.0.1:telnet",
                           "listen:127.0.0.1:+23", "listen:127.0.0.1:-1", "listen:127.0.0.1:99999999999999999999"}) {
    EXPECT_THROW(open_caller_line(spec), run_time_error) << spec;
  }
  try {
    open_caller_line("listen:127.0.0.1:70000");
  } catch (const run_time_error& error) {
    EXPECT_STREQ(error.what(), "caller line: cannot listen on 127.0.0.1:70000: the port must be a number from 1 to 65535");
  }
}

using test::pty_pair;

TEST_F(CallerLine, PtyAsSerialDeviceIsRawAndLosesCarrierWithItsMaster) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave_path.empty());
  // A second handle on the slave keeps it open to look at its settings.
  int watcher = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios before {};
  ::tcgetattr(watcher, &before);
  // Echo has to be on beforehand, or finding it off later would prove nothing.
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    open_line l(pty.slave_path);
    EXPECT_EQ(l.line.kind, line_kind::serial);
    EXPECT_FALSE(l.line.has_modem_lines);
    // The settings belong to the terminal and not to a descriptor, so `watcher` sees what the line
    // has set through its own handle.
    struct termios during {};
    ::tcgetattr(watcher, &during);
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_FALSE(during.c_iflag & ICRNL);

    // Sent with CR and LF to show the effect: with ICRNL the CR would arrive as LF, and with OPOST
    // the "\n" written below could reach the master as "\r\n".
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
  // Stays open across the whole test, so the terminal is not closed for the last time when the
  // line lets go of it.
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
  // Runs in a child, because it replaces descriptors 0 and 1 of its process. Status 0 needs three
  // things: raw during the run, settings and file flags as before afterwards, and 0 and 1 still
  // open, as the line did not open them itself.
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
  // No CR before the LF, so the text was written while output processing was off.
  EXPECT_EQ(peer_receive(pty.master, 2), "x\n");
}

// A door in a child process with its standard descriptors set up by
// `setup`. It runs `before`, tells the parent, waits for the word, runs
// `hang_up`, tells the parent, and then waits for the word again, so that
// the parent looks at the line while the door still lives. Its exit status
// is 0 when `hang_up` returned true.
class line_child {
 public:
  // The order for the parent is told(), go(), told(), exit_status(). `setup` runs in the child
  // before the line is opened, because "stdio" takes the descriptors as they are then.
  line_child(const std::function<void()>& setup, const std::function<void(caller_line&)>& before,
             const std::function<bool(caller_line&)>& hang_up) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      // Above the standard descriptors, which setup replaces.
      const int word = ::fcntl(down[0], F_DUPFD, 10), tell = ::fcntl(up[1], F_DUPFD, 10);
      ::close(down[0]);
      ::close(up[1]);
      setup();
      caller_line line = open_caller_line("stdio");
      before(line);
      char c = 'r';
      [[maybe_unused]] ssize_t n = ::write(tell, &c, 1);
      n = ::read(word, &c, 1);
      const bool ok = hang_up(line);
      n = ::write(tell, &c, 1);
      n = ::read(word, &c, 1);
      std::_Exit(ok ? 0 : 1);
    }
    ::close(down[0]);
    ::close(up[1]);
    word_ = down[1];
    told_ = up[0];
  }
  // Closing the pipes first gives a child that still waits for a word end of file instead, so it
  // runs on to its exit. With waitpid first, both processes could wait for each other.
  ~line_child() {
    ::close(word_);
    ::close(told_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // Waits until the child has told; true when it did.
  bool told() {
    pollfd p{told_, POLLIN, 0};
    char c;
    // A child that died early closes its end, so read returns 0 and the result is false without
    // waiting out the bound.
    return ::poll(&p, 1, generous_ms) > 0 && ::read(told_, &c, 1) == 1;
  }
  void go() { ASSERT_EQ(::write(word_, "g", 1), 1); }
  int exit_status() {
    // This is the second word, the one that lets the child exit. Without a go() before it, it
    // would only start `hang_up`, and waitpid would never return.
    go();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the child as collected, so the destructor does not wait for it again.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int word_ = -1, told_ = -1;
};

bool is_dev_null(int fd) {
  struct stat a {}, n {};
  // Compares device numbers, since a descriptor does not tell its path. A closed descriptor makes
  // fstat fail and counts as false, so the tests also prove that 0, 1 and 2 stay occupied after a
  // hang-up.
  return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &n) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == n.st_rdev;
}

bool standard_descriptors_are_dev_null() { return is_dev_null(0) && is_dev_null(1) && is_dev_null(2); }

// The pty slave as 0, 1 and 2, as a BBS gives it.
std::function<void()> on_pty(const std::string& slave_path) {
  // The path is captured by value because the function runs later, in the child of line_child. The
  // extra descriptor is closed again, so that 0, 1 and 2 are the only ones `setup` leaves on the
  // slave.
  return [slave_path] {
    int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
    ::close(slave);
  };
}

bool terminal_is_sane(const std::string& slave_path) {
  int fd = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  struct termios t {};
  // Echo, line editing and output processing are the settings a raw line turns off, so finding
  // them on shows that they were put back before the terminal was let go.
  bool sane = fd >= 0 && ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON) && (t.c_oflag & OPOST);
  if (fd >= 0) ::close(fd);
  return sane;
}

TEST_F(CallerLine, HangUpOnAPtyLetsGoOfEveryDescriptor) {
  pty_pair pty;
  line_child door(on_pty(pty.slave_path), [](caller_line& line) { line_write(line, "hello"); },
                  [](caller_line& line) {
                    line_set_dtr(line, false);
                    line_set_dtr(line, true);
                    line_write(line, "after");
                    // A hang-up by the door itself is not a lost carrier, so line_carrier_lost
                    // stays false here, unlike after a stalled write.
                    return line.hung_up && line.given_up && line_poll_fd(line) == -1 && !line_carrier_lost(line) &&
                           standard_descriptors_are_dev_null();
                  });
  ASSERT_TRUE(door.told());
  // The text is read before the word is given, so nothing is left in the pty when the door hangs
  // up.
  ASSERT_TRUE(pty.wait_for("hello"));
  door.go();
  ASSERT_TRUE(door.told());
  // The master reads EIO while the door still runs: the BBS sees the end.
  EXPECT_TRUE(pty.wait_closed(5));
  EXPECT_EQ(pty.output, "hello");
  EXPECT_TRUE(terminal_is_sane(pty.slave_path));
  EXPECT_EQ(door.exit_status(), 0);
}

TEST_F(CallerLine, HangUpOnPipesClosesBothWays) {
  int to_door[2], from_door[2];
  ASSERT_EQ(::pipe(to_door), 0);
  ASSERT_EQ(::pipe(from_door), 0);
  line_child door(
      [&] {
        ::dup2(to_door[0], 0);
        ::dup2(from_door[1], 1);
        ::dup2(from_door[1], 2);
        // The copies at 0, 1 and 2 must be the child's only ends. One more write end of
        // `from_door`, here or in the parent, would keep end of file from ever showing.
        for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) ::close(fd);
      },
      [](caller_line& line) { line_write(line, "x"); },
      [](caller_line& line) {
        line_set_dtr(line, false);
        return line.given_up && standard_descriptors_are_dev_null();
      });
  ::close(to_door[0]);
  ::close(from_door[1]);
  ASSERT_TRUE(door.told());
  EXPECT_EQ(peer_receive(from_door[0], 1), "x");
  door.go();
  ASSERT_TRUE(door.told());
  EXPECT_TRUE(peer_reads_to_end(from_door[0]));
  // Nobody reads the door's input any more.
  pollfd p{to_door[1], POLLOUT, 0};
  // A pipe with room in it polls as writable too, so the count alone proves little; POLLERR is the
  // sign that no read end is open.
  EXPECT_EQ(::poll(&p, 1, generous_ms), 1);
  EXPECT_TRUE(p.revents & POLLERR);
  EXPECT_EQ(door.exit_status(), 0);
  ::close(to_door[1]);
  ::close(from_door[0]);
}

TEST_F(CallerLine, StalledPtyIsLetGoBeforeTheDoorEnds) {
  pty_pair pty;
  line_child door(on_pty(pty.slave_path), [](caller_line&) {},
                  [](caller_line& line) {
                    line.stall_limit_ms = 100;
                    // 1 MiB is more than a pty buffers. The parent reads nothing until the child
                    // has told, so the write must run into the 100 ms limit.
                    line_write(line, std::string(1 << 20, 's'));  // the BBS reads nothing meanwhile
                    return line.carrier_lost && line.given_up && line_carrier_lost(line) &&
                           standard_descriptors_are_dev_null();
                  });
  ASSERT_TRUE(door.told());
  door.go();
  ASSERT_TRUE(door.told());
  EXPECT_TRUE(pty.wait_closed(5));
  EXPECT_TRUE(terminal_is_sane(pty.slave_path));
  EXPECT_EQ(door.exit_status(), 0);
}

TEST_F(CallerLine, PtyNamedAsADeviceIsClosedAtHangUp) {
  // No modem lines, so no DTR to drop: the descriptor the door opened
  // itself is closed, and the other side sees the end.
  pty_pair pty;
  caller_line line = open_caller_line(pty.slave_path);
  line_write(line, "x");
  ASSERT_TRUE(pty.wait_for("x"));
  line_set_dtr(line, false);
  EXPECT_TRUE(line.given_up);
  EXPECT_TRUE(pty.wait_closed(5));
  // Closing a line that has already given up its descriptor must still be allowed.
  close_caller_line(line);
}

std::string write_script(const std::string& name, const std::string& body) {
  auto path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()));
  // The stream is a temporary, so the file is written and closed at the end of this statement.
  // Linux refuses to execute a file that is still open for writing. The process id in the name
  // keeps parallel runs apart.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

TEST_F(CallerLine, TheSysopShellGetsNoneOfTheLinesDescriptors) {
  for (const char* kind : {"fd", "telnet"}) {
    SCOPED_TRACE(kind);
    socket_pair pair;
    const int before = ::fcntl(pair.door, F_GETFD);
    ::fcntl(pair.door, F_SETFD, 0);  // handed over open across exec, as a BBS does
    // The script looks for the descriptor's number among those of its own shell, $$, and exits
    // with 3 if it was inherited and 0 if not.
    const std::string script =
        write_script("velmoran-shell-fds", "[ -e /proc/$$/fd/" + std::to_string(pair.door) + " ] && exit 3\nexit 0");
    const char* old_comspec = std::getenv("COMSPEC");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string saved_comspec = old_comspec ? old_comspec : "";
    ::setenv("COMSPEC", script.c_str(), 1);
    {
      open_line l(std::string(kind) + ":" + std::to_string(pair.door));
      int console_in[2], console_out[2];
      ASSERT_EQ(::pipe(console_in), 0);
      ASSERT_EQ(::pipe(console_out), 0);
      ::close(console_in[1]);
      // The write end of `console_in` is closed by now, so a shell that reads its input gets end
      // of file instead of waiting.
      EXPECT_EQ(run_sysop_shell(console_in[0], console_out[1], sysop_shell_programs()).status, 0);
      for (int fd : {console_in[0], console_out[0], console_out[1]}) ::close(fd);
    }
    if (old_comspec) ::setenv("COMSPEC", saved_comspec.c_str(), 1);
    else ::unsetenv("COMSPEC");
    std::filesystem::remove(script);
    // The BBS's descriptor is as it was handed over.
    EXPECT_EQ(::fcntl(pair.door, F_GETFD) & FD_CLOEXEC, 0);
    ::fcntl(pair.door, F_SETFD, before);
  }
}

TEST_F(CallerLine, NamesTheKindOfLine) {
  socket_pair pair;
  {
    open_line l("fd:" + std::to_string(pair.door));
    EXPECT_EQ(line_name(l.line), "Socket");
  }
  {
    open_line l("telnet:" + std::to_string(pair.door));
    EXPECT_EQ(line_name(l.line), "Telnet");
  }
  // The name follows what the descriptor is, not how the spec is written: "fd:" gives Socket, Pipe
  // or Terminal.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  {
    open_line l("fd:" + std::to_string(pipe_fds[0]));
    EXPECT_EQ(line_name(l.line), "Pipe");
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pty_pair pty;
  int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  {
    open_line l("fd:" + std::to_string(slave));
    EXPECT_EQ(line_name(l.line), "Terminal");
  }
  ::close(slave);
  {
    // The same pty that was a Terminal by number is Serial when opened by its path.
    open_line l(pty.slave_path);
    EXPECT_EQ(line_name(l.line), "Serial");
  }
}

}  // namespace
}  // namespace vel
