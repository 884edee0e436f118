// A line the door has hung up is gone: on every kind of socket line (a
// socket on standard input/output, fd:N, telnet:N, DOOR32.SYS's handle, a
// listening address) the waits that follow the hang-up end at once and the
// door ends with status 2. The clock stands still in these runs, so a wait
// that ran its length would never end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "support/port_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::free_port;
using test::run_options;
using test::temp_dir;

constexpr const char* frozen_clock = "2024-03-05 09:07:03";

// Connects to the door, which listens by now (it takes one connection only).
int call_door(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
  ::close(s);
  return -1;
}

// Reads what the door sends until the connection ends; false when it does
// not end within the time.
bool reads_to_end(int fd, double seconds, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return false;
}

TEST(LineGone, EverySocketLineEndsTheDoorAtOnceAfterTheHangUp) {
  if (test::libfaketime_path().empty()) GTEST_SKIP() << "libfaketime is not installed";
  struct line_case {
    const char* name;
    std::string line;      // door_process's line, "listen" for a listening address
    bool door32 = false;   // DOOR32.SYS names the socket, VELMORAN_LINE unset
  };
  const line_case cases[] = {
      {"a socket on standard input/output", "stdio"},
      {"fd:N", "fd"},
      {"telnet:N", "telnet"},
      {"DOOR32.SYS's telnet handle", "fd", true},
      {"listen:", "listen"},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_check_node(dir);
    dir.remove("HANGUP.ANS");  // its wait comes before the hang-up
    dir.write("NUMBERS.CTL", crlf({"(03) 9876-5432"}));  // a failed caller, hung up on
    dir.write("DOOR32.SYS", "2\n3\n38400\nTest BBS\n1\nJohn Smith\nJohnny\n30\n60\n1\n1\n");
    run_options options;
    options.mode = "CHECK";
    options.faketime = frozen_clock;
    options.line = c.line == "listen" ? "local" : c.line;
    options.args = {dir.file(c.door32 ? "DOOR32.SYS" : "DOOR.SYS")};
    if (c.door32) options.env["UNSET:VELMORAN_LINE"] = "";
    const int port = free_port();
    if (c.line == "listen") options.env["VELMORAN_LINE"] = "listen:127.0.0.1:" + std::to_string(port);
    door_process door(VEL_VELMORAN, dir, options);
    if (c.line == "listen") {
      ASSERT_TRUE(test::wait_until_listening(port));
      const int caller = call_door(port);
      ASSERT_GE(caller, 0) << "no connection to port " << port;
      std::string seen;
      EXPECT_TRUE(reads_to_end(caller, 20, seen)) << seen;  // the door's hang-up
      EXPECT_NE(seen.find("Yes"), std::string::npos) << seen;
      ::close(caller);
    }
    EXPECT_EQ(door.wait_exit(20), 2) << door.output() << "\nLOG:" << dir.read("VELMORAN.LOG");
    EXPECT_NE(dir.read("VELMORAN.LOG").find("User Was Disconnected."), std::string::npos);
  }
}

}  // namespace
}  // namespace vel
