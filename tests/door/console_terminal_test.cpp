// The door with its console on a real terminal: a pty whose master plays
// the sysop's terminal emulator. A terminal that stops reading never holds
// the door up, and the shell's banner stays on the terminal's own screen.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door_rig.h"
#include "support/pty_support.h"

namespace vel::test {
namespace {

constexpr int generous_ms = 5000;

// A door that blocks in write() would wait for ever: the alarm turns that
// into a quick, named failure.
extern "C" void blocked(int) {
  static const char text[] = "the door blocked on its console\n";
  [[maybe_unused]] auto n = ::write(2, text, sizeof text - 1);
  std::_Exit(99);
}

struct hang_guard {
  hang_guard() {
    std::signal(SIGALRM, blocked);
    ::alarm(30);
  }
  ~hang_guard() { ::alarm(0); }
};

class ConsoleTerminal : public ::testing::Test {
 protected:
  door_rig rig{1};
  int master = -1;
  hang_guard guard;

  void SetUp() override {
    ::setenv("TERM", "xterm", 1);
    std::string slave_path;
    master = test::open_pty_master(slave_path);
    open_console(rig.door.console, slave_path, true, false);
    ASSERT_TRUE(rig.door.console.present);
  }
  void TearDown() override {
    read_terminal();
    close_console(rig.door.console);
    ::close(master);
  }

  // What the terminal has been sent and not yet read, without waiting.
  std::string read_terminal() {
    std::string got;
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    while (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // The sysop's terminal stops reading; the door goes on showing whole new
  // screens until the terminal takes no more. The last screen shown is then
  // the frame waiting to be sent, with a mark of its own at its end, which
  // is returned.
  std::string stall() {
    std::string last;
    for (int n = 0; n < 200 && console_write_fd(rig.door.console) < 0; ++n) {
      std::string text = "\x1b[H";
      for (int row = 1; row < 23; ++row) text += std::string(79, static_cast<char>('a' + (n + row) % 26)) + "\r\n";
      // Every cell differs from the screen before, so all of it is drawn.
      last = std::string(10, static_cast<char>('A' + n % 26));
      text += last;
      local_show(rig.door, text);
      idle_wait(rig.door);
    }
    EXPECT_GE(console_write_fd(rig.door.console), 0) << "the terminal never filled";
    return last;
  }
};

// How a wait ended, or nothing when it did not.
struct ended_as {
  bool ended = false;
  end_reason reason = end_reason::program_end;
  int exit_status = -1;
};

template <typename F>
ended_as run_until_end(F&& body) {
  try {
    body();
  } catch (const door_ended& e) {
    return {true, e.reason, e.exit_status};
  }
  return {};
}

TEST_F(ConsoleTerminal, AStalledTerminalLeavesTheCallersKeysAndSysopKeysServed) {
  stall();
  rig.send("k");
  EXPECT_EQ(wait_key(rig.door), "k");
  const std::int64_t start = rig.door.start_time;
  rig.door.console.sysop_keys.push_back(-131);  // Alt-equals
  poll_call(rig.door);
  EXPECT_EQ(rig.door.start_time, start + 60);
}

TEST_F(ConsoleTerminal, AStalledTerminalLeavesTheCallersHangUpServed) {
  stall();
  rig.hang_up_caller();
  const ended_as end = run_until_end([&] { wait_key(rig.door); });
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.reason, end_reason::carrier_lost);
  EXPECT_EQ(end.exit_status, 2);
}

TEST_F(ConsoleTerminal, AStalledTerminalLeavesSigtermServed) {
  // A raised terminate flag stays raised: the door runs in a child.
  EXPECT_EXIT(
      {
        hang_guard child_guard;
        stall();
        std::raise(SIGTERM);
        const ended_as end = run_until_end([&] { wait_key(rig.door); });
        std::_Exit(end.ended && end.reason == end_reason::terminate_signal && end.exit_status == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleTerminal, TheWaitingFrameGoesOutOnceTheTerminalReadsAgain) {
  // Nothing changes on the screen any more: the door's waits alone send
  // the rest of the frame as the terminal takes it.
  const std::string last = stall();
  std::string got;
  rig.on_wait = [&](door_rig&) { got += read_terminal(); };
  for (int i = 0; i < 200 && (got.find(last) == std::string::npos || console_write_fd(rig.door.console) >= 0); ++i) {
    idle_wait(rig.door);
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, generous_ms / 200);
  }
  EXPECT_NE(got.find(last), std::string::npos);
  EXPECT_EQ(console_write_fd(rig.door.console), -1);
}

TEST_F(ConsoleTerminal, TheShellBannerIsShownOnTheTerminalsOwnScreen) {
  const auto script = std::filesystem::temp_directory_path() / ("vel_banner_shell" + std::to_string(::getpid()));
  std::ofstream(script) << "#!/bin/sh\necho SHELL RAN\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ::setenv("COMSPEC", script.c_str(), 1);
  read_terminal();
  rig.door.console.sysop_keys.push_back(-36);  // Alt-J
  poll_call(rig.door);
  idle_wait(rig.door);
  ::unsetenv("COMSPEC");
  std::filesystem::remove(script);
  const std::string got = read_terminal();
  // xterm's exit from the alternate screen, the banner, the shell, then the
  // door's screen taken back.
  const std::size_t left = got.find("\x1b[?1049l");
  const std::size_t banner = got.find("\r\nSysop DOS Shell Function:\r\n\r\nType EXIT to return to door\r\n");
  const std::size_t shell = got.find("SHELL RAN");
  const std::size_t back = got.find("\x1b[?1049h", shell == std::string::npos ? 0 : shell);
  ASSERT_NE(left, std::string::npos) << got;
  ASSERT_NE(banner, std::string::npos) << got;
  ASSERT_NE(shell, std::string::npos) << got;
  ASSERT_NE(back, std::string::npos) << got;
  EXPECT_LT(left, banner);
  EXPECT_LT(banner, shell);
  EXPECT_FALSE(rig.door.in_shell);
  EXPECT_NE(rig.received().find("The Sysop has Returned from DOS"), std::string::npos);
}

}  // namespace
}  // namespace vel::test
