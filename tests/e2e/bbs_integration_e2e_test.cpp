// How BBS packages on Linux hand the door its caller: a telnet connection
// on a listening address (with Debian's telnet client as the caller), and a
// DOOR32.SYS naming the inherited socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

bool program_on_path(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(BbsIntegration, WholeCheckRunOverTelnet) {
  if (!program_on_path("telnet")) GTEST_SKIP() << "Debian's telnet client is not installed";
  temp_dir dir;
  test::write_check_node(dir);
  int port = free_port();
  run_options options;
  options.line = "local";
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  options.env["VELMORAN_LINE"] = "listen:127.0.0.1:" + std::to_string(port);
  door_process door(VEL_VELMORAN, dir, options);

  // The caller: telnet with its keyboard on a pipe and its screen in a file.
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  std::string screen = dir.file(".telnet-screen");
  pid_t telnet = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The door accepts one connection only, so wait for the port by
    // looking at /proc rather than connecting.
    bool listening = false;
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    FILE* f = std::fopen("/proc/net/tcp", "r");
    char line[512];
    while (f && std::fgets(line, sizeof line, f))
      if (std::strstr(line, hex) && std::strstr(line, " 0A ")) listening = true;
    if (f) std::fclose(f);
    if (listening) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  telnet = ::fork();
  if (telnet == 0) {
    ::dup2(keys[0], 0);
    int out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::close(keys[1]);
    ::execlp("telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keys[0]);
  EXPECT_EQ(door.wait_exit(60), 0);
  ::close(keys[1]);
  ::kill(telnet, SIGTERM);
  ::waitpid(telnet, nullptr, 0);
  std::string seen = dir.read(".telnet-screen");
  EXPECT_NE(seen.find("Now Returning To Unknown BBS, Please Wait.."), std::string::npos) << seen;
  auto users = test::dos_lines(dir.read("USERINFO.DAT"));
  ASSERT_EQ(users.size(), 8u);
  EXPECT_EQ(users[4], "John");
  EXPECT_EQ(users[6], "98765432");
}

TEST(BbsIntegration, Door32SysChoosesTheInheritedSocket) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.write("door32.sys", "2\n3\n38400\nTest BBS\n1\nJohn Smith\nJohnny\n30\n60\n1\n1\n");
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR32.SYS")};
  options.env["UNSET:VELMORAN_LINE"] = "";
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_TRUE(door.wait_for("Now Returning To Unknown BBS, Please Wait..")) << door.output();
  EXPECT_EQ(door.wait_exit(30), 0);
}

}  // namespace
}  // namespace vel
