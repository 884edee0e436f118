// The sysop's side of the two programs end to end: the door ends with a
// launcher the BBS killed, every way a call ends outside the check run's
// own entries is logged once, --version, and the manual pages.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "build_settings.h"
#include "support/regex.h"
#include "support/shared_files_support.h"
#include "support/terminal_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::caller_fixture;
using test::crlf;
using test::door_process;
using test::last_log_line;
using test::run_options;
using test::settings_with;
using test::temp_dir;

// The log's entries (the lines after the header and separators) that end
// in text, and how many there are.
std::vector<std::string> entries_ending(const temp_dir& dir, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : test::dos_lines(dir.read("VELMORAN.LOG")))
    if (line.ends_with(" " + text)) found.push_back(line);
  return found;
}

// A BBS that kills only the launcher (SIGKILL cannot be passed on) must
// not leave the door running on the caller's line with the node lock held.
TEST(LauncherKilled, TheDoorEndsInOrderAndReleasesTheNodeLock) {
  // Orphans of this test are reparented here, so the door can be reaped
  // and its exit status read.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  temp_dir dir;
  test::write_check_node(dir);
  dir.write("USERINFO.DAT", test::crlf({"USERINFO.DAT File", "00000", "00000", "00000"}));
  ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0);
  // Another node keeps the database locked: the door waits for it with
  // the node lock taken.
  test::held_flock other_node(dir.file("USERINFO.DAT"));
  run_options options;
  options.args = {"CHECK", dir.file("DOOR.SYS")};
  door_process velmode(VEL_VELMODE, dir, options);
  std::vector<pid_t> doors;
  for (int i = 0; i < 400 && doors.empty(); ++i) {
    velmode.wait_for("\x01never", 0.05);
    doors = test::child_processes(velmode.pid());
  }
  ASSERT_EQ(doors.size(), 1u);
  ASSERT_TRUE(test::wait_for_lock_waiter(doors[0], dir.file("USERINFO.DAT"))) << velmode.output();
  ASSERT_EQ(dir.read("IN-USE.TMP"), "1\r\n") << "held with the node lock taken";

  velmode.signal(SIGKILL);
  EXPECT_EQ(velmode.wait_exit(), std::nullopt) << "killed";
  ASSERT_TRUE(test::wait_for_process_end(doors[0])) << "the door lives on without its launcher";
  int status = 0;
  ASSERT_EQ(::waitpid(doors[0], &status, 0), doors[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "an ordered end, not a kill";
  EXPECT_EQ(WEXITSTATUS(status), 2) << "the call is over";
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  EXPECT_EQ(entries_ending(dir, "Ended By A Signal From The BBS.").size(), 1u) << dir.read("VELMORAN.LOG");
}

// VELMODE knows the signals it passed on from the BBS. A door that dies of
// any other (a crash, the kernel's out-of-memory killer) never finished the
// screening: the caller is returned unscreened, status 3, and said so; the
// BBS's own SIGTERM still ends the call in order, status 2.
TEST(DoorKilled, BySignalNobodySentReturnsTheCallerUnscreened) {
  struct row {
    const char* what;
    int signal;
    bool to_launcher;  // the BBS signals VELMODE; else the door is killed as the kernel would
    int status;
    std::string errors;  // VELMODE's stderr
  };
  const row rows[] = {
      {"killed outright", SIGKILL, false, 3, "VELMODE: VELMORAN was killed by signal 9\n"},
      {"an abort (a failed assertion, std::terminate)", SIGABRT, false, 3,
       "VELMODE: VELMORAN was killed by signal 6\n"},
      {"the BBS's SIGTERM", SIGTERM, true, 2, ""},
  };
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir);
    dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "98765432", "1"}));
    ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0);
    run_options options;
    options.args = {"CHECK", dir.file("DOOR.SYS")};
    door_process velmode(VEL_VELMODE, dir, options);
    ASSERT_TRUE(velmode.wait_for("Leave A Message To The Sysop")) << velmode.output();
    const std::vector<pid_t> doors = test::child_processes(velmode.pid());
    ASSERT_EQ(doors.size(), 1u);
    if (r.to_launcher) {
      velmode.signal(r.signal);
    } else {
      ASSERT_EQ(::kill(doors[0], r.signal), 0);
    }
    EXPECT_EQ(velmode.wait_exit(), r.status);
    EXPECT_EQ(velmode.error_output(), r.errors);
  }
}

enum class ending { caller_hangs_up, wait, console_key, terminate };

struct end_case {
  const char* name;
  ending how;
  std::string entry;
  int status;
  std::string faketime;
  std::string time_left;  // DOOR.SYS line 19, minutes
  std::string key;        // typed on the sysop's console
};

// Held at the question to a failed caller whether he will leave a message,
// each way out writes its one entry, as the log's last line, in the log's
// form.
TEST(CallEnds, EachEndIsLoggedOnceInTheLogsForm) {
  const std::string fast = "@2024-03-05 09:07:03 x20";
  const end_case cases[] = {
      {"caller drops carrier", ending::caller_hangs_up, "Carrier Lost - The Caller Hung Up.", 2, fast, "60", ""},
      {"time limit", ending::wait, "Time Limit Exceeded - Caller Disconnected.", 2, "@2024-03-05 09:07:03 x60", "1", ""},
      {"inactivity", ending::wait, "Inactivity Timeout - Caller Disconnected.", 2, "@2024-03-05 09:07:03 x1000", "60",
       ""},
      {"sysop's Alt-H", ending::console_key, "Sysop Hung Up On The Caller.", 2, fast, "60", "\x1bh"},
      {"sysop's Alt-X", ending::console_key, "Sysop Returned The Caller To The BBS.", 0, fast, "60", "\x1bx"},
      {"signal from the BBS", ending::terminate, "Ended By A Signal From The BBS.", 2, fast, "60", ""},
  };
  const std::regex entry_form(R"(05-03-2024 \d\d:\d\d:\d\d VEL00001 .*)");
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    caller_fixture caller;
    caller.time_left = c.time_left;
    test::write_check_node(dir, caller);
    dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "98765432", "1"}));
    test::terminal console;
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.mode = "CHECK";
    options.faketime = c.faketime;
    if (c.how == ending::console_key) options.env["VELMORAN_CONSOLE"] = console.device();
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop")) << door.output();
    switch (c.how) {
      case ending::caller_hangs_up: door.close_caller(); break;
      case ending::wait: break;
      case ending::console_key:
        ASSERT_TRUE(console.wait_for("Alt: C Chat")) << "the console shows the status rows";
        console.type(c.key);
        break;
      case ending::terminate: door.signal(SIGTERM); break;
    }
    EXPECT_EQ(door.wait_exit(), c.status) << door.error_output();
    EXPECT_EQ(entries_ending(dir, c.entry).size(), 1u) << dir.read("VELMORAN.LOG");
    const std::string last = last_log_line(dir);
    EXPECT_TRUE(last.ends_with(" " + c.entry)) << last;
    EXPECT_TRUE(std::regex_match(last, entry_form)) << last;
    for (const char* other : {"Carrier Lost", "Time Limit Exceeded", "Inactivity Timeout", "Sysop Hung Up",
                              "Sysop Returned", "Ended By A Signal"}) {
      if (c.entry.find(other) == std::string::npos) {
        EXPECT_EQ(dir.read("VELMORAN.LOG").find(other), std::string::npos) << other;
      }
    }
  }
}

TEST(Version, BothProgramsNameTheRelease) {
  for (const char* program : {VEL_VELMODE, VEL_VELMORAN}) {
    temp_dir dir;
    run_options options;
    options.line = "local";
    options.args = {"--version"};
    door_process run(program, dir, options);
    EXPECT_EQ(run.wait_exit(), 0) << program;
    const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    std::string out = run.local_output();
    if (out.ends_with("\r\n")) out.erase(out.size() - 2, 1);  // VELMODE's texts end in CR LF off a terminal
    EXPECT_EQ(out, name + " " + build::version + "\n");
    EXPECT_FALSE(dir.exists("VELMODE.TMP"));
  }
}

// The sysop at a shell asks the door what it takes: its usage, at once,
// status 0, nothing written; the manual page lists the same options.
TEST(Help, TheDoorShowsItsModesOptionsAndEnvironment) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    temp_dir dir;
    run_options options;
    options.line = "local";
    options.args = {option};
    options.faketime = "2024-03-05 09:07:03";  // stopped: no pause may come before the end
    door_process run(VEL_VELMORAN, dir, options);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.error_output(), "");
    const std::string out = run.local_output();
    EXPECT_TRUE(out.starts_with("Usage: VELMORAN [drop file]")) << out;
    for (const char* part : {"CHECK", "LAMER", "CONFIG", "--check-setup", "--version", "--help, -h", "RA ",
                             "VELMORAN_LINE", "VELMORAN_CONSOLE", "VELMORAN_CHARSET", "VELMODE_MODE", "Exit status"})
      EXPECT_NE(out.find(part), std::string::npos) << part;
    EXPECT_EQ(out.find("not found or BBS type not recognized"), std::string::npos);
    EXPECT_FALSE(dir.exists("VELMODE.TMP"));
  }
  std::ifstream page(std::string(VEL_SOURCE_DIR) + "/man/VELMORAN.1");
  const std::string source((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  for (const char* option : {".BR \\-\\-help \", \" \\-h\n", ".B \\-\\-version\n", ".B \\-\\-check\\-setup "})
    EXPECT_NE(source.find(option), std::string::npos) << option;
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The pages render without a warning, carry the release, and list what a
// sysop sets and reads.
TEST(ManualPages, RenderCleanlyAndNameTheEnvironmentAndStatuses) {
  const std::string man = std::string(VEL_SOURCE_DIR) + "/man/";
  for (const char* page : {"VELMODE.1", "VELMORAN.1"}) {
    SCOPED_TRACE(page);
    const std::string path = man + page;
    const std::string source = command_output("cat '" + path + "'");
    ASSERT_FALSE(source.empty());
    EXPECT_NE(source.find(std::string("\"velmoran ") + build::version + "\""), std::string::npos)
        << "the .TH line names this release";
    for (const char* variable : {"RA", "VELMORAN_LINE", "VELMORAN_CONSOLE", "VELMORAN_CHARSET", "VELMODE_MODE"})
      EXPECT_NE(source.find(variable), std::string::npos) << variable;
    for (const char* section : {".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES"})
      EXPECT_NE(source.find(section), std::string::npos) << section;
    if (command_output("command -v groff").empty()) continue;
    EXPECT_EQ(command_output("groff -man -Tutf8 -ww -z '" + path + "' 2>&1"), "") << "warnings";
  }
}

}  // namespace
}  // namespace vel
