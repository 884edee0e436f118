// The sysop's shell (Alt-J) with the real door, its console the terminal of
// a sysop's session (a pty, the door a job of a stand-in login shell): a
// shell that dies takes nothing of the terminal with it, the BBS's signals
// end the shell and then the door, a shell that cannot be run is said to the
// sysop alone, and no sysop key opens a chat or a shell once the door has
// hung up.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/console_support.h"
#include "support/terminal_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

bool wait_until(const std::function<bool()>& test, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(10000);
  }
}

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The foreground process group of pid's controlling terminal.
long terminal_foreground(pid_t pid) {
  const std::string stat = proc_file(pid, "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = 0, foreground = -1;
  rest >> state >> parent >> group >> session >> terminal >> foreground;
  return foreground;
}

std::string script(const temp_dir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
  return dir.file(name);
}

// An interactive job-control shell, as most sysops' SHELL is.
std::string job_control_shell(const temp_dir& dir) {
  return script(dir, "sysop-shell", "exec /bin/bash --norc --noprofile -i");
}

struct lamer_node {
  temp_dir dir;
  lamer_node() {
    test::write_check_node(dir);
    test::write_lamer_screens(dir);
  }
  run_options on_terminal(const test::terminal& console) const {
    run_options options;
    options.mode = "LAMER";
    options.args = {dir.file("DOOR.SYS")};
    options.terminal = console.device();
    return options;
  }
  std::size_t entries(const std::string& text) const {
    std::size_t n = 0;
    for (const std::string& line : test::dos_lines(dir.read("VELMORAN.LOG"))) n += line.ends_with(" " + text);
    return n;
  }
};

// Presses Alt-J at the title screen and returns the shell once it runs.
pid_t start_shell(door_process& door, test::terminal& console, const std::string& program_name) {
  EXPECT_TRUE(door.wait_for("TITLE SCREEN")) << door.error_output();
  EXPECT_TRUE(console.wait_for("Alt: C Chat")) << "the console shows the status rows";
  console.type("\x1bj");
  EXPECT_TRUE(door.wait_for("The Sysop has shelled to DOS..."));
  pid_t shell = -1;
  EXPECT_TRUE(wait_until([&] {
    for (pid_t child : test::child_processes(door.pid()))
      if (proc_file(child, "comm") == program_name + "\n") shell = child;
    return shell > 0;
  })) << "no " << program_name << " under the door";
  return shell;
}

TEST(SysopShell, AShellKilledBySignalLeavesTheDoorServingTheCaller) {
  lamer_node node;
  test::terminal console;
  run_options options = node.on_terminal(console);
  options.env["COMSPEC"] = job_control_shell(node.dir);
  options.env["VELMORAN_TRACE"] = node.dir.file("velmoran.trace");
  door_process door(VEL_VELMORAN, node.dir, options);
  const pid_t shell = start_shell(door, console, "bash");
  ASSERT_GT(shell, 0);
  // The shell holds the terminal, as a job-control shell makes sure of.
  ASSERT_TRUE(wait_until([&] { return terminal_foreground(door.pid()) == shell; }));
  // A crash, or the out-of-memory killer: the shell cannot give the
  // terminal back itself.
  ::kill(shell, SIGKILL);
  EXPECT_TRUE(door.wait_for("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.error_output();
  EXPECT_EQ(terminal_foreground(door.pid()), door.pid()) << "the door holds its terminal again";
  // The door goes on: the caller's key and the sysop's keys are served.
  door.send(" ");
  EXPECT_TRUE(door.wait_for("MAIN MENU"));
  console.type("\x1bx");
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(node.entries("Sysop Returned The Caller To The BBS."), 1u);
  // The trace follows the console through it, in order.
  const std::string trace = node.dir.read("velmoran.trace");
  std::size_t at = 0;
  for (const std::string& event :
       {"console chosen: the door's own terminal " + console.device() + " as xterm, 25 x 80",
        std::string("key     the sysop's Alt key, scan code 36"),
        std::string("console suspended: the terminal handed to the sysop's shell"),
        std::string("console resumed: the terminal taken back"), std::string("key     caller 20h"),
        std::string("key     the sysop's Alt key, scan code 45"),
        std::string("end     exit status 0: the sysop returned the caller")}) {
    at = trace.find(event, at);
    EXPECT_NE(at, std::string::npos) << event << "\n" << trace;
    if (at == std::string::npos) break;
  }
}

struct signal_case {
  const char* name;
  int signal;
  bool obeys;  // a shell that ends on SIGHUP; the other ignores SIGHUP and SIGTERM
  std::string entry;
};

TEST(SysopShell, TheBbsSignalEndsTheShellThenTheDoor) {
  const signal_case cases[] = {
      {"SIGTERM, interactive bash (which ignores SIGTERM)", SIGTERM, true, "Ended By A Signal From The BBS."},
      {"SIGHUP, interactive bash", SIGHUP, true, "Carrier Lost - The Caller Hung Up."},
      {"SIGTERM, a shell deaf to SIGHUP and SIGTERM", SIGTERM, false, "Ended By A Signal From The BBS."},
  };
  for (const signal_case& c : cases) {
    SCOPED_TRACE(c.name);
    lamer_node node;
    test::terminal console;
    run_options options = node.on_terminal(console);
    options.env["COMSPEC"] = c.obeys ? job_control_shell(node.dir)
                                     : script(node.dir, "deaf-shell", "trap '' HUP TERM\nexec sleep 100000");
    door_process door(VEL_VELMORAN, node.dir, options);
    const pid_t shell = start_shell(door, console, c.obeys ? "bash" : "sleep");
    ASSERT_GT(shell, 0);
    if (c.obeys) {
      ASSERT_TRUE(wait_until([&] { return terminal_foreground(door.pid()) == shell; }));
    }
    door.signal(c.signal);
    EXPECT_EQ(door.wait_exit(), 2) << door.error_output();
    EXPECT_TRUE(test::wait_for_process_end(shell, 5)) << "the shell outlived the door";
    if (!test::wait_for_process_end(shell, 0)) ::kill(shell, SIGKILL);
    EXPECT_EQ(node.entries(c.entry), 1u) << node.dir.read("VELMORAN.LOG");
    EXPECT_EQ(door.output().find("The Sysop has Returned from DOS"), std::string::npos)
        << "the caller is not told the sysop is back";
  }
}

struct fallback_case {
  const char* name;
  bool comspec_runs, shell_runs, bin_sh_runs;
  const char* ran;  // the mark the shell that ran leaves; "" for none
};

// COMSPEC, then SHELL, then /bin/sh. With none to run, the sysop reads it on
// the status row and the caller is told nothing.
TEST(SysopShell, FallsBackAndSaysSoWhenNoShellCanRun) {
  const fallback_case cases[] = {
      {"COMSPEC", true, true, true, "COMSPEC"},
      {"a DOS COMSPEC: SHELL", false, true, true, "SHELL"},
      {"neither: /bin/sh", false, false, true, "SH"},
      {"none at all", false, false, false, ""},
  };
  for (const fallback_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bin_sh_runs && !test::can_hide_files()) {
      GTEST_SKIP() << "hiding /bin/sh needs root";
    }
    lamer_node node;
    test::terminal console;
    run_options options = node.on_terminal(console);
    options.env["COMSPEC"] = c.comspec_runs ? script(node.dir, "comspec", "echo COMSPEC > ran") : "C:\\COMMAND.COM";
    options.env["SHELL"] = c.shell_runs ? script(node.dir, "shell", "echo SHELL > ran") : node.dir.file("no-shell");
    // /bin/sh reads end of file on its terminal at once: it runs and ends.
    if (!c.bin_sh_runs) options.hidden_files = {"/bin/sh"};
    door_process door(VEL_VELMORAN, node.dir, options);
    ASSERT_TRUE(door.wait_for("TITLE SCREEN")) << door.error_output();
    ASSERT_TRUE(console.wait_for("Alt: C Chat"));
    if (!c.comspec_runs && !c.shell_runs && c.bin_sh_runs) {
      console.type("\x1bj");
      ASSERT_TRUE(door.wait_for("The Sysop has shelled to DOS..."));
      ASSERT_TRUE(wait_until([&] { return console.output().find("Type EXIT") != std::string::npos; }));
      console.type("echo SH > ran; exit\r");
    } else {
      console.type("\x1bj");
    }
    if (*c.ran) {
      EXPECT_TRUE(door.wait_for("The Sysop has Returned from DOS, Thanks for Waiting!"));
      EXPECT_EQ(node.dir.read("ran"), std::string(c.ran) + "\n");
    } else {
      const std::string said = test::screen_letters("No Sysop Shell: COMSPEC, SHELL and /bin/sh Cannot Be Run.");
      EXPECT_TRUE(wait_until([&] { return test::screen_letters(console.output()).find(said) != std::string::npos; }))
          << "the sysop is told on the status row";
      EXPECT_FALSE(node.dir.exists("ran"));
    }
    // The door still serves; the caller heard of the shell only if one ran.
    console.type("\x1bx");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.output().find("shelled to DOS") != std::string::npos, *c.ran != '\0');
  }
}

// A caller on the bad-number list is hung up on; the sysop's Alt-C (or
// Alt-J) while the door hangs up finds nobody to chat with, and the door
// ends as it would have. In local mode the hang-up's waits run their length
// (a socket line ends the door at once): the key lands in one of them.
TEST(SysopKeys, ChatAndShellDoNothingOnceTheDoorHasHungUp) {
  for (const char* key : {"\x1b" "c", "\x1b" "j"}) {
    SCOPED_TRACE(key + 1);
    temp_dir dir;
    test::caller_fixture caller;
    caller.com_port = "COM0:";
    test::write_check_node(dir, caller);
    dir.remove("HANGUP.ANS");
    dir.write("NUMBERS.CTL", crlf({"(03) 9876-5432"}));
    test::console_pty console;
    run_options options;
    options.mode = "CHECK";
    options.line = "local";
    options.args = {dir.file("DOOR.SYS")};
    options.env["VELMORAN_CONSOLE"] = console.device();
    // Slow enough that each of the hang-up's waits outlasts the key by far.
    options.faketime = "@2024-03-05 09:07:03 x2";
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(console.wait_for("Hanging Up...", 30)) << door.error_output();
    console.type(key);
    EXPECT_EQ(door.wait_exit(30), 2);
    EXPECT_FALSE(console.wait_for("Sysop Chat Mode Entered", 0));
    EXPECT_FALSE(console.wait_for("Sysop DOS Shell Function", 0));
    EXPECT_NE(dir.read("VELMORAN.LOG").find("User Was Disconnected."), std::string::npos);
  }
}

}  // namespace
}  // namespace vel
