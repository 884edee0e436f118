// The local console on a real terminal: a pty whose slave is the console
// device and whose master plays the sysop's terminal emulator.
#include "door/posix/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/screen_cells.h"

namespace vel {
namespace {

constexpr int generous_ms = 5000;

// A screen as the console is handed it: the platform tests link without
// the emulator.
struct test_screen {
  cell_grid cells{};
  int row = 1, col = 1;
  std::uint64_t generation = 0;
  screen_view view() const { return {cells, row, col, generation}; }
};

screen_cell& cell(test_screen& s, int row, int col) { return s.cells[static_cast<std::size_t>((row - 1) * screen_columns + col - 1)]; }

std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

class Console : public ::testing::Test {
 protected:
  int master = -1;
  std::string slave_path;
  local_console console;

  void SetUp() override {
    ::setenv("TERM", "xterm", 1);
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    slave_path = ::ptsname(master);
    resize(25, 80);
    open_console(console, slave_path, true, false);
    ASSERT_TRUE(console.present);
    drain();
  }
  void TearDown() override {
    close_console(console);
    drain();
    if (master >= 0) ::close(master);
  }

  // What the terminal has been sent, read until `until` shows up (or
  // everything already there when until is empty).
  std::string drain(const std::string& until = {}) {
    std::string got;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      int wait = until.empty() || got.find(until) != std::string::npos ? 0 : generous_ms;
      if (::poll(&p, 1, wait) <= 0) return got;
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  }

  void type(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Polls the keyboard until a key or sysop key is decoded, within the bound.
  void await_key() {
    for (int i = 0; i < 500; ++i) {
      console_poll_keys(console);
      if (!console.keys.empty() || !console.sysop_keys.empty()) return;
      pollfd p{console_poll_fd(console), POLLIN, 0};
      ::poll(&p, 1, generous_ms / 500);
    }
  }
};

TEST_F(Console, DecodesTypedKeys) {
  struct typed {
    std::string bytes;
    std::string key;
    int sysop_key;
  };
  const typed cases[] = {
      {"a", "a", 0},
      {"\x1bx", "", -45},
      {"\x1bj", "", -36},
      {"\x1bOP", extended(59), 0},
      {"\xc3\xa9", "\x82", 0},
      {"\x1b", "\x1b", 0},  // decided only once the ESC delay has passed
  };
  for (const auto& c : cases) {
    type(c.bytes);
    await_key();
    if (c.sysop_key) {
      EXPECT_TRUE(console_sysop_key_waiting(console)) << c.bytes;
      EXPECT_EQ(console_read_sysop_key(console), c.sysop_key);
      EXPECT_FALSE(console_key_waiting(console)) << c.bytes;
    } else {
      EXPECT_EQ(console_read_key(console), c.key) << c.bytes;
      EXPECT_FALSE(console_sysop_key_waiting(console)) << c.bytes;
    }
  }
  type("zz");
  await_key();
  console_flush_keys(console);
  EXPECT_FALSE(console_key_waiting(console));
}

TEST_F(Console, DrawsGlyphsAndOnlyWhatChanged) {
  test_screen screen;
  cell(screen, 1, 1) = {1, 0x1e};  // a smiley, yellow on blue
  cell(screen, 1, 2) = {'k', 7};
  cell(screen, 1, 3) = {27, 7};    // an ESC byte is a glyph, never sent raw
  screen.row = 1;
  screen.col = 4;
  ++screen.generation;
  console_draw(console, screen.view(), true);
  std::string first = drain("\xe2\x86\x90");  // the arrow of byte 27
  EXPECT_NE(first.find("\xe2\x98\xba"), std::string::npos);
  EXPECT_NE(first.find('k'), std::string::npos);
  EXPECT_NE(first.find("\x1b[44m"), std::string::npos) << "blue background";

  // The same generation: nothing at all to do.
  console_draw(console, screen.view(), true);
  // A new generation with one changed cell: only that cell goes out.
  cell(screen, 2, 1) = {'Q', 7};
  ++screen.generation;
  console_draw(console, screen.view(), true);
  std::string second = drain("Q");
  EXPECT_NE(second.find('Q'), std::string::npos);
  EXPECT_EQ(second.find("\xe2\x98\xba"), std::string::npos) << "unchanged cells redrawn";
  EXPECT_EQ(second.find('k'), std::string::npos) << "unchanged cells redrawn";
}

TEST_F(Console, FollowsTheWindowSizeAtOnce) {
  test_screen screen;
  cell(screen, 1, 1) = {'T', 7};
  cell(screen, 25, 1) = {'W', 7};
  ++screen.generation;
  console_draw(console, screen.view(), true);
  const std::string whole = drain("W");
  EXPECT_NE(whole.find('T'), std::string::npos);
  // Fewer rows: the bottom of the screen (the status rows) stays in view,
  // drawn at once though nothing on the screen changed.
  resize(24, 80);
  console_draw(console, screen.view(), true);
  const std::string smaller = drain("W");
  EXPECT_NE(smaller.find('W'), std::string::npos);
  EXPECT_EQ(smaller.find('T'), std::string::npos);
  // Back to 25 rows: the top row is drawn again at once.
  resize(25, 80);
  console_draw(console, screen.view(), true);
  const std::string again = drain("T");
  EXPECT_NE(again.find('T'), std::string::npos);
  EXPECT_NE(again.find('W'), std::string::npos);
}

TEST_F(Console, SuspendGivesTheTerminalBackAndResumeRepaints) {
  test_screen screen;
  cell(screen, 1, 1) = {'M', 7};
  ++screen.generation;
  console_draw(console, screen.view(), true);
  drain("M");
  EXPECT_TRUE(::fcntl(console.out_fd.get(), F_GETFL) & O_NONBLOCK) << "the door writes without blocking";
  console_suspend(console, "\r\nShell \xfe here\r\n");
  EXPECT_EQ(console_poll_fd(console), -1);
  // The door's screen is left first (xterm's alternate screen), then the
  // notice comes on the terminal's own screen, its glyphs in UTF-8.
  std::string left = drain("here");
  std::size_t exit = left.find("\x1b[?1049l");
  ASSERT_NE(exit, std::string::npos) << left;
  EXPECT_GT(left.find("\r\nShell \xe2\x96\xa0 here\r\n"), exit) << left;
  // The shell's terminal is back in its normal cooked, blocking mode.
  int watcher = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t {};
  ::tcgetattr(watcher, &t);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_FALSE(::fcntl(console.out_fd.get(), F_GETFL) & O_NONBLOCK);
  console_resume(console);
  ::tcgetattr(watcher, &t);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_TRUE(::fcntl(console.out_fd.get(), F_GETFL) & O_NONBLOCK);
  ::close(watcher);
  std::string back = drain("M");
  EXPECT_NE(back.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(back.find('M'), std::string::npos);
}

// Whole new screens, every cell changed, until the terminal (never read)
// takes no more.
void fill_terminal(local_console& console, test_screen& screen) {
  for (int n = 0; n < 200 && console_write_fd(console) < 0; ++n) {
    for (auto& c : screen.cells) c = {static_cast<std::uint8_t>('a' + n % 26), static_cast<std::uint8_t>(n % 2 ? 0x1e : 0x47)};
    ++screen.generation;
    console_draw(console, screen.view(), true);
  }
  ASSERT_GE(console_write_fd(console), 0) << "the terminal never filled";
}

TEST_F(Console, AStalledTerminalWaitsForOneFrameAtMostThenGetsTheScreenAsItIsNow) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  test_screen screen;
  fill_terminal(console, screen);
  // The screen goes on changing; no new frame is made while one waits.
  const std::size_t waiting = console.unsent.size();
  EXPECT_GT(waiting, 0u);
  for (int n = 0; n < 50; ++n) {
    for (auto& c : screen.cells) c = {static_cast<std::uint8_t>('0' + n % 10), 0x2f};
    ++screen.generation;
    console_draw(console, screen.view(), true);
  }
  EXPECT_EQ(console.unsent.size(), waiting);
  const char latest[] = "LATEST";
  for (int i = 0; latest[i]; ++i) cell(screen, 12, 30 + i) = {static_cast<std::uint8_t>(latest[i]), 0x4e};
  ++screen.generation;
  // The terminal reads again: what waited goes, then the screen as it is now.
  std::string got;
  for (int i = 0; i < 200 && (got.find(latest) == std::string::npos || console_write_fd(console) >= 0); ++i) {
    got += drain();
    console_draw(console, screen.view(), true);
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, generous_ms / 200);
  }
  EXPECT_NE(got.find(latest), std::string::npos);
  EXPECT_EQ(console_write_fd(console), -1);
}

TEST_F(Console, ClosingGivesAStalledTerminalBackWithoutWaitingForIt) {
  test_screen screen;
  fill_terminal(console, screen);
  close_console(console);  // returns although the terminal takes nothing
  EXPECT_FALSE(console.present);
  int watcher = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t {};
  ::tcgetattr(watcher, &t);
  EXPECT_TRUE(t.c_lflag & ICANON) << "the terminal's own modes are back";
  EXPECT_TRUE(t.c_lflag & ECHO);
  ::close(watcher);
}

TEST(ConsoleChoice, HeadlessWhenNoneOrStdioIsTheCaller) {
  local_console headless;
  for (const char* spec : {"none", "/nonexistent/tty", "/dev/null"}) {
    EXPECT_FALSE(open_console(headless, spec, true, false)) << spec;
    EXPECT_FALSE(headless.present) << spec;
  }
  EXPECT_FALSE(open_console(headless, "", false, true));
  console_poll_keys(headless);
  EXPECT_EQ(console_poll_fd(headless), -1);
  EXPECT_EQ(console_read_key(headless), "");
  EXPECT_EQ(console_read_sysop_key(headless), 0);
  console_draw(headless, test_screen{}.view(), true);
}

}  // namespace
}  // namespace vel
