// The sysop's console with the real door: the screen as a real terminal
// (tmux) shows it through a resize and around the shell, and the set-up
// check's verdict on a console beside what a real run does on it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/console_support.h"
#include "support/terminal_support.h"
#include "support/test_support.h"
#include "support/tmux_support.h"

namespace vel {
namespace {

using test::door_process;
using test::run_options;
using test::temp_dir;
using rows = std::vector<std::string>;

bool row_is(const rows& screen, std::size_t row, const std::string& text) {
  return screen.size() >= row && screen[row - 1] == text;
}

bool row_has(const rows& screen, std::size_t row, const std::string& text) {
  return screen.size() >= row && screen[row - 1].find(text) != std::string::npos;
}

bool anywhere(const rows& screen, const std::string& text) {
  for (const std::string& row : screen)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

struct lamer_node {
  temp_dir dir;
  lamer_node() {
    test::write_check_node(dir);
    test::write_lamer_screens(dir);
  }
  // LAMER mode waits at its title screen, drawn from row 1. The clock is
  // the real one: nothing on the screen changes for the best part of a
  // minute, so whatever the console draws meanwhile it draws for itself.
  run_options on_console(const std::string& device) const {
    run_options options;
    options.mode = "LAMER";
    options.args = {dir.file("DOOR.SYS")};
    options.faketime = "";
    options.env["VELMORAN_CONSOLE"] = device;
    options.env["TERM"] = "screen";
    return options;
  }
};

// The status rows as the door draws them for the sample caller.
bool status_rows_at(const rows& screen, std::size_t banner_row) {
  return row_has(screen, banner_row, "Alt: C Chat J Shell H Hangup") && row_has(screen, banner_row + 1, "John Smith");
}

TEST(ConsoleScreen, FollowsAResizeAtOnceAndKeepsTheStatusRowsInView) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  test::tmux_terminal window(":", 80, 25);
  lamer_node node;
  door_process door(VEL_VELMORAN, node.dir, node.on_console(window.device()));
  ASSERT_TRUE(door.wait_for("TITLE SCREEN")) << door.error_output();
  ASSERT_TRUE(window.wait_until([](const rows& s) { return row_is(s, 1, "TITLE SCREEN") && status_rows_at(s, 24); }))
      << test::numbered_rows(window.screen());
  EXPECT_EQ(door.error_output(), "") << "80 x 25 needs no word";

  // Five rows fewer: the bottom of the screen stays in view, the status
  // rows on the terminal's last two.
  window.resize(80, 20);
  EXPECT_TRUE(window.wait_until([](const rows& s) { return s.size() == 20 && status_rows_at(s, 19); }, 10))
      << test::numbered_rows(window.screen());
  // Back to 25: the rows that come back into view are drawn at once.
  window.resize(80, 25);
  EXPECT_TRUE(window.wait_until([](const rows& s) { return row_is(s, 1, "TITLE SCREEN") && status_rows_at(s, 24); }, 10))
      << test::numbered_rows(window.screen());
  // Said once, on stderr.
  const std::string said = "VELMORAN: console: " + window.device() +
                           " (VELMORAN_CONSOLE) is 80 x 20, smaller than the 80 x 25 local screen: the status rows "
                           "stay in view, the top 5 rows are not shown\n";
  EXPECT_EQ(door.error_output(), said);
  window.press({"M-x"});
  EXPECT_EQ(door.wait_exit(), 0);
}

TEST(ConsoleScreen, TheShellBannerOnACleanScreenAndTheCallersScreenAfterwards) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  // The sysop's terminal already holds lines of his own.
  test::tmux_terminal window("printf 'one\\ntwo\\nthree\\n'");
  ASSERT_TRUE(window.wait_until([](const rows& s) { return row_is(s, 3, "three"); }));
  lamer_node node;
  node.dir.write("shell", "#!/bin/sh\necho SHELL READY\nread line\n");
  std::filesystem::permissions(node.dir.file("shell"), std::filesystem::perms::owner_all);
  run_options options = node.on_console(window.device());
  options.env["COMSPEC"] = node.dir.file("shell");
  door_process door(VEL_VELMORAN, node.dir, options);
  ASSERT_TRUE(door.wait_for("TITLE SCREEN")) << door.error_output();
  ASSERT_TRUE(window.wait_until([](const rows& s) { return row_is(s, 1, "TITLE SCREEN") && status_rows_at(s, 24); }))
      << test::numbered_rows(window.screen());

  window.press({"M-j"});
  // A cleared screen: the banner on rows 2 and 4, the shell from row 5.
  EXPECT_TRUE(window.wait_until([](const rows& s) {
    return row_is(s, 1, "") && row_is(s, 2, "Sysop DOS Shell Function:") && row_is(s, 3, "") &&
           row_is(s, 4, "Type EXIT to return to door") && row_is(s, 5, "SHELL READY") && !anywhere(s, "three");
  })) << test::numbered_rows(window.screen());

  window.press({"Enter"});
  ASSERT_TRUE(door.wait_for("The Sysop has Returned from DOS, Thanks for Waiting!"));
  // The caller's screen as he sees it, and no banner left on it.
  EXPECT_TRUE(window.wait_until([](const rows& s) {
    return row_is(s, 1, "TITLE SCREEN") && anywhere(s, "The Sysop has shelled to DOS...") &&
           anywhere(s, "The Sysop has Returned from DOS, Thanks for Waiting!") && status_rows_at(s, 24) &&
           !anywhere(s, "Sysop DOS Shell Function:") && !anywhere(s, "Type EXIT");
  })) << test::numbered_rows(window.screen());
  window.press({"M-x"});
  EXPECT_EQ(door.wait_exit(), 0);
}

// The lines the set-up check prints about the console, without their
// "warn console: " (or "ok   console: ") labels, and its exit status.
struct console_verdict {
  std::vector<std::string> ok, warnings;
  std::optional<int> status;
  std::string output;
};

console_verdict check_console(const temp_dir& dir, const std::map<std::string, std::string>& env) {
  run_options options;
  options.line = "local";
  options.args = {"--check-setup", dir.file("DOOR.SYS")};
  options.env = env;
  door_process check(VEL_VELMORAN, dir, options);
  console_verdict verdict;
  verdict.status = check.wait_exit();
  verdict.output = check.local_output();
  for (const std::string& line : test::dos_lines(check.local_output())) {
    if (line.starts_with("ok   console: ")) verdict.ok.push_back(line.substr(14));
    if (line.starts_with("warn console: ")) verdict.warnings.push_back(line.substr(14));
  }
  return verdict;
}

// What a run says about its console on stderr, without "VELMORAN: console: ".
std::vector<std::string> console_notes(const std::string& error_output) {
  std::vector<std::string> notes;
  for (const std::string& line : test::dos_lines(error_output))
    if (line.starts_with("VELMORAN: console: ")) notes.push_back(line.substr(19));
  return notes;
}

struct console_case {
  const char* name;
  const char* term;  // nullptr: TERM unset
  int rows, columns;
  bool terminal;     // the console a pty (else /dev/null)
  std::vector<std::string> notes;  // with DEV for the device's name
  bool drawn;
};

std::string with_device(std::string text, const std::string& device) {
  for (std::size_t at; (at = text.find("DEV")) != std::string::npos;) text.replace(at, 3, device);
  return text;
}

// The set-up check says of a console what a check run on it then says and
// does: the same notes, a screen drawn or none, and status 0 either way.
TEST(ConsoleSetUp, TheCheckSaysWhatTheRunDoes) {
  const console_case cases[] = {
      {"xterm, 80 x 25", "xterm", 25, 80, true, {}, true},
      {"TERM=dumb", "dumb", 25, 80, true, {"TERM \"dumb\" cannot move the cursor: DEV is drawn as xterm"}, true},
      {"an unknown TERM", "velmoran-no-such-terminal", 25, 80, true,
       {"TERM \"velmoran-no-such-terminal\" is not in the terminal database: DEV is drawn as xterm"}, true},
      {"TERM unset", nullptr, 25, 80, true, {"TERM is not set: DEV is drawn as xterm"}, true},
      {"80 x 24, as tmux, xterm and ssh start", "xterm", 24, 80, true,
       {"DEV is 80 x 24, smaller than the 80 x 25 local screen: the status rows stay in view, the top row is not shown"},
       true},
      {"TERM=dumb and 70 x 25", "dumb", 25, 70, true,
       {"TERM \"dumb\" cannot move the cursor: DEV is drawn as xterm",
        "DEV is 70 x 25, smaller than the 80 x 25 local screen: the status rows stay in view, columns 71-80 are not "
        "shown"},
       true},
      {"/dev/null", "xterm", 25, 80, false, {"DEV is not a terminal: no local screen for this run"}, false},
  };
  for (const console_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_check_node(dir);
    test::write_lamer_screens(dir);
    ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0);  // as VELMODE runs it
    test::console_pty console;
    console.resize(c.rows, c.columns);
    const std::string path = c.terminal ? console.device() : "/dev/null";
    std::map<std::string, std::string> env{{"VELMORAN_CONSOLE", path}};
    if (c.term) env["TERM"] = c.term;
    else env["UNSET:TERM"] = "";
    std::vector<std::string> expected;
    for (const std::string& note : c.notes) expected.push_back(with_device(note, path + " (VELMORAN_CONSOLE)"));

    const console_verdict verdict = check_console(dir, env);
    EXPECT_EQ(verdict.status, 0) << "a check run proceeds\n" << verdict.output;
    EXPECT_EQ(verdict.warnings, expected);
    if (expected.empty()) {
      ASSERT_EQ(verdict.ok.size(), 1u);
      EXPECT_EQ(verdict.ok[0], path + " (VELMORAN_CONSOLE): 80 x 25, drawn as xterm");
    }

    run_options options;
    options.mode = "LAMER";
    options.args = {dir.file("DOOR.SYS")};
    options.env = env;
    door_process run(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(run.wait_for("TITLE SCREEN")) << run.error_output();
    if (c.drawn) EXPECT_TRUE(console.wait_for("Alt: C Chat J Shell H Hangup")) << "the status rows are drawn";
    else EXPECT_EQ(console.received(), "");
    EXPECT_EQ(console_notes(run.error_output()), expected) << run.error_output();
  }
}

// Run from the sysop's own terminal with VELMORAN_CONSOLE unset, the check
// judges that terminal as the door run from it does.
TEST(ConsoleSetUp, TheCheckSaysWhatTheRunDoesOnItsOwnTerminal) {
  temp_dir dir;
  test::write_check_node(dir);
  test::write_lamer_screens(dir);
  ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0);
  test::terminal terminal;
  terminal.resize(24, 80);
  std::string own;
  {
    run_options options;
    options.line = "local";
    options.args = {"--check-setup", dir.file("DOOR.SYS")};
    options.terminal = terminal.device();
    options.env["TERM"] = "dumb";
    door_process check(VEL_VELMORAN, dir, options);
    EXPECT_EQ(check.wait_exit(), 0) << terminal.output();
    own = terminal.output();
  }
  std::vector<std::string> warnings;
  for (const std::string& line : test::dos_lines(own))
    if (line.starts_with("warn console: VELMORAN_CONSOLE not set, run from this terminal: "))
      warnings.push_back(line.substr(line.find(": ", 14) + 2));
  const std::string device = "the door's own terminal " + terminal.device();
  const std::vector<std::string> expected = {
      "TERM \"dumb\" cannot move the cursor: " + device + " is drawn as xterm",
      device + " is 80 x 24, smaller than the 80 x 25 local screen: the status rows stay in view, the top row is not "
               "shown"};
  EXPECT_EQ(warnings, expected) << own;

  run_options options;
  options.mode = "LAMER";
  options.args = {dir.file("DOOR.SYS")};
  options.terminal = terminal.device();
  options.env["TERM"] = "dumb";
  door_process run(VEL_VELMORAN, dir, options);
  ASSERT_TRUE(run.wait_for("TITLE SCREEN")) << run.error_output();
  EXPECT_TRUE(terminal.wait_for("John Smith")) << "the status rows are drawn";
  EXPECT_EQ(console_notes(run.error_output()), expected) << run.error_output();
}

}  // namespace
}  // namespace vel
