// VELMODE: the command-line rules, the usage text, the mode file and the
// start of ./VELMORAN, run for real in a temporary directory with a stand-in
// VELMORAN that records how it was started; launchers started together in
// one directory all start their door.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "build_settings.h"
#include "launcher/launcher.h"
#include "support/terminal_support.h"
#include "support/test_support.h"
#include "support/trace_support.h"

namespace vel {
namespace {

using test::door_process;
using test::run_options;
using test::temp_dir;

TEST(LauncherCommand, WordsAndWhenAPathIsNeeded) {
  struct row {
    std::vector<const char*> args;
    const char* mode;
    const char* path;
    bool complete;
  };
  const row rows[] = {
      {{}, "", "", false},
      {{"CHECK"}, "CHECK", "", false},
      {{"CONFIG"}, "CONFIG", "", true},
      {{"config"}, "config", "", true},
      {{"Config"}, "Config", "", false},
      {{"LAMER", "/bbs/DOOR.SYS"}, "LAMER", "/bbs/DOOR.SYS", true},
      {{"Check", "/bbs/DOOR.SYS", "extra"}, "Check", "/bbs/DOOR.SYS", true},
      {{"BOGUS", "x"}, "BOGUS", "x", true},
      {{"CHECK /bbs/DOOR.SYS"}, "CHECK", "/bbs/DOOR.SYS", true},  // one string, as a BBS may pass it
      {{"  CONFIG  ", ""}, "CONFIG", "", true},
      {{"", "CHECK"}, "CHECK", "", false},
  };
  for (const row& r : rows) {
    std::vector<const char*> argv{"VELMODE"};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    const auto c = launcher::read_command(launcher::command_words(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(c.mode, r.mode);
    EXPECT_EQ(c.drop_file_path, r.path);
    EXPECT_EQ(launcher::command_complete(c), r.complete) << r.mode;
  }
}

TEST(LauncherCommand, UsageTextHasTheModesTheExitStatusesAndTheOptions) {
  const std::string& usage = launcher::usage_text();
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 26);
  EXPECT_TRUE(usage.starts_with("Usage: VELMODE [Mode] [Path And Filename To DropFile]\n\n"
                                "Example: VELMODE CHECK /srv/bbs/node1/DOOR.SYS\n\n"));
  EXPECT_NE(usage.find("\nCHECK  - Preforms Phone Number, AutoPass, Lamer, Bad Number, Duplicate Account\n"
                       "         Checks.\n"
                       "LAMER  - Loads Velmoran In Lamer Lister/Lamer Delete Mode\n"
                       "CONFIG - Loads Velmoran In Config Mode\n"),
            std::string::npos);
  EXPECT_TRUE(usage.ends_with("a Sysop/Co-Sysop menu for an example.\n"
                              "\n"
                              "Exit Status:\n"
                              "0 - The Caller Was Screened And Returns To The BBS\n"
                              "1 - The Door Could Not Run (The Reason Is On Standard Error)\n"
                              "2 - The Call Is Over (The Door Hung Up, Or The Caller Dropped Carrier)\n"
                              "3 - Returned Unscreened (Node Lock Busy, Or A Damaged USERINFO.DAT)\n"
                              "\n"
                              "VELMODE --help Shows This Text, VELMODE --version The Version.\n"
                              "\n"));
  for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << "fits an 80-column screen: " << usage.substr(start, end - start);
}

TEST(LauncherCommand, LineEndsForATerminalAndForAnyOtherOutput) {
  struct row {
    const char* text;
    bool terminal;
    const char* out;
  };
  const row rows[] = {
      {"a\nb\n", true, "a\nb\n"},
      {"a\nb\n", false, "a\r\nb\r\n"},
      {"\n\n", false, "\r\n\r\n"},
      {"no line end", false, "no line end"},
      {"", false, ""},
  };
  for (const row& r : rows) EXPECT_EQ(launcher::with_line_ends(r.text, r.terminal), r.out) << r.text;
}

// libfaketime running the clock fast, for a program run on a terminal.
std::map<std::string, std::string> fast_clock() {
  const std::string lib = test::libfaketime_path();
  if (lib.empty()) return {};
  return {{"LD_PRELOAD", lib}, {"FAKETIME", "@2024-03-05 09:07:03 x20"}, {"FAKETIME_NO_CACHE", "1"},
          {"DONT_FAKE_MONOTONIC", "0"}};
}

// A stand-in for VELMORAN that writes its arguments and VELMODE_MODE.
void write_fake_door(const temp_dir& dir) {
  dir.write("VELMORAN",
            "#!/bin/sh\n"
            "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo \"mode=$VELMODE_MODE\"; } > started.txt\n"
            "exit 3\n");
  ::chmod(dir.file("VELMORAN").c_str(), 0755);
}

struct launch {
  std::optional<int> status;
  std::string console;  // standard output (the caller's line under a stdio BBS)
  std::string error;    // standard error, the sysop's
};

launch run_launcher(const temp_dir& dir, const std::vector<std::string>& args) {
  run_options options;
  options.line = "local";
  options.args = args;
  door_process velmode(VEL_VELMODE, dir, options);
  launch result;
  result.status = velmode.wait_exit();
  result.error = velmode.error_output();
  result.console = velmode.local_output().substr(0, velmode.local_output().size() - result.error.size());
  return result;
}

TEST(Launcher, UsageForAnIncompleteCommandLine) {
  struct row {
    std::vector<std::string> args;
    std::string error;
  };
  const row rows[] = {
      {{}, "VELMODE: no mode given: VELMODE CHECK, LAMER or CONFIG, then the drop file (VELMODE --help)\n"},
      {{"CHECK"}, "VELMODE: no drop file given for CHECK: only CONFIG and config may go without one (VELMODE --help)\n"},
      {{"Config"},
       "VELMODE: no drop file given for Config: only CONFIG and config may go without one (VELMODE --help)\n"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_fake_door(dir);
    const launch run = run_launcher(dir, r.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, launcher::with_line_ends(launcher::usage_text(), false))
        << "not a terminal: CR LF, as the caller's line wants, and no clear-screen codes";
    EXPECT_EQ(run.error, r.error) << "the sysop's reason, on stderr alone";
    EXPECT_FALSE(dir.exists("VELMODE.TMP"));
    EXPECT_FALSE(dir.exists("started.txt"));
  }
}

TEST(Launcher, WritesTheModeFileAndStartsTheDoor) {
  struct row {
    std::vector<std::string> args;
    const char* mode_file;
    const char* started;
  };
  const row rows[] = {
      {{"config"}, "config\r\n", "argc=0\nmode=config\n"},
      {{"CONFIG"}, "CONFIG\r\n", "argc=0\nmode=CONFIG\n"},
      {{"Check", "/bbs/node1/DOOR.SYS", "third"}, "Check\r\n", "argc=1\narg=/bbs/node1/DOOR.SYS\nmode=Check\n"},
      {{"BOGUS /bbs/DORINFO1.DEF"}, "BOGUS\r\n", "argc=1\narg=/bbs/DORINFO1.DEF\nmode=BOGUS\n"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_fake_door(dir);
    dir.write("VELMODE.TMP", "an older, longer mode file\r\n");
    const launch run = run_launcher(dir, r.args);
    EXPECT_EQ(run.status, 3) << "the door's own status is passed on";
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(dir.read("VELMODE.TMP"), r.mode_file);
    EXPECT_EQ(dir.read("started.txt"), r.started);
  }
}

TEST(Launcher, DoorMissingShowsTheStartFailure) {
  temp_dir dir;
  const launch run = run_launcher(dir, {"CHECK", "DOOR.SYS"});
  EXPECT_EQ(run.status, 1) << "the door could not run";
  EXPECT_EQ(run.console, launcher::with_line_ends(launcher::start_failure_text(dir.path), false));
  EXPECT_TRUE(run.console.starts_with("Error Loading Program, This Can Be Caused By VELMORAN Not In The\r\n"
                                      "Current Directory: " + dir.path + "\r\n\r\nOR, "));
  EXPECT_EQ(std::count(run.console.begin(), run.console.end(), '\n'), 8);
  EXPECT_EQ(std::count(run.console.begin(), run.console.end(), '\r'), 8);
  EXPECT_EQ(dir.read("VELMODE.TMP"), "CHECK\r\n") << "the mode file stays behind";
  EXPECT_EQ(run.error, "VELMODE: cannot start ./VELMORAN in " + dir.path + ": No such file or directory\n");

  // Not runnable counts as a failed start too.
  temp_dir other;
  other.write("VELMORAN", "not a program");
  const launch not_runnable = run_launcher(other, {"config"});
  EXPECT_EQ(not_runnable.status, 1);
  EXPECT_EQ(not_runnable.console, launcher::with_line_ends(launcher::start_failure_text(other.path), false));
  EXPECT_EQ(not_runnable.error, "VELMODE: cannot start ./VELMORAN in " + other.path + ": Permission denied\n");
}

// On a terminal the texts keep their bare line ends (the terminal's own
// output processing adds the CR) and the screen is cleared first.
TEST(Launcher, OnATerminalTheUsageIsClearedAndKeepsItsLineEnds) {
  temp_dir dir;
  const test::terminal_run run = test::run_on_terminal(VEL_VELMODE, dir.path, {}, fast_clock());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, launcher::clear_console_text() + launcher::usage_text() +
                           "VELMODE: no mode given: VELMODE CHECK, LAMER or CONFIG, then the drop file (VELMODE "
                           "--help)\n");
}

// The sysop's options at a shell. The clock is stopped, so the usage
// text's pause would never end: the runs end because there is none.
TEST(Launcher, HelpAndVersionAnswerAtOnce) {
  struct row {
    std::vector<std::string> args;
    std::string out;
  };
  const row rows[] = {
      {{"--help"}, launcher::usage_text()},
      {{"-h"}, launcher::usage_text()},
      {{"--version"}, std::string("VELMODE ") + build::version + "\n"},
      {{"--version", "CHECK"}, std::string("VELMODE ") + build::version + "\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    temp_dir dir;
    write_fake_door(dir);
    run_options options;
    options.line = "local";
    options.args = r.args;
    options.faketime = "2024-03-05 09:07:03";  // stopped
    door_process velmode(VEL_VELMODE, dir, options);
    EXPECT_EQ(velmode.wait_exit(), 0);
    EXPECT_EQ(velmode.local_output(), launcher::with_line_ends(r.out, false));
    EXPECT_FALSE(dir.exists("VELMODE.TMP"));
    EXPECT_FALSE(dir.exists("started.txt"));
  }
  EXPECT_TRUE(std::string(build::version).starts_with("2."));
}

TEST(Launcher, ConsoleInterruptIsLeftToTheDoor) {
  temp_dir dir;
  dir.write("VELMORAN",
            "#!/bin/sh\n"
            "kill -INT $PPID\n"
            "kill -QUIT $PPID\n"
            "echo done > started.txt\n");
  ::chmod(dir.file("VELMORAN").c_str(), 0755);
  const launch run = run_launcher(dir, {"config"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("started.txt"), "done\n");
}

// The BBS signals the process it started; the door must hear of it, or it
// would go on holding the caller's line without its launcher.
TEST(Launcher, HangUpAndTerminateArePassedToTheDoor) {
  for (const std::string signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    temp_dir dir;
    dir.write("VELMORAN",
              "#!/bin/sh\n"
              "sleep 30 & waiting=$!\n"
              "trap 'echo TERM > got.txt; kill $waiting; exit 0' TERM\n"
              "trap 'echo HUP > got.txt; kill $waiting; exit 0' HUP\n"
              "kill -" + signal + " $PPID\n"
              "wait $waiting\n"
              "echo nothing > got.txt\n");
    ::chmod(dir.file("VELMORAN").c_str(), 0755);
    const launch run = run_launcher(dir, {"config"});
    EXPECT_EQ(run.status, 0) << "the launcher waits for the door to end";
    EXPECT_EQ(dir.read("got.txt"), signal + "\n");
  }
}

// A door killed by a signal the launcher passed on was ended by the BBS:
// the call is over. Any other signal (a crash, the out-of-memory killer)
// never let the screening finish: the caller is returned unscreened. Both
// are said on stderr.
TEST(Launcher, ADoorKilledBySignalEndsAsWhoeverSentIt) {
  struct row {
    const char* what;
    const char* door;
    int status;
    int signal;
  };
  const row rows[] = {
      {"the BBS's SIGTERM, passed on", "kill -TERM $PPID\nexec sleep 30\n", 2, SIGTERM},
      {"the BBS's SIGHUP, passed on", "kill -HUP $PPID\nexec sleep 30\n", 2, SIGHUP},
      {"a crash", "kill -SEGV $$\n", 3, SIGSEGV},
      {"SIGKILL from nobody the launcher heard from", "kill -KILL $$\n", 3, SIGKILL},
      {"SIGTERM straight to the door, not through the launcher", "kill -TERM $$\n", 3, SIGTERM},
  };
  // No core files from the crash.
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    dir.write("VELMORAN", std::string("#!/bin/sh\n") + r.door);
    ::chmod(dir.file("VELMORAN").c_str(), 0755);
    run_options options;
    options.line = "local";
    options.args = {"CHECK", "DOOR.SYS"};
    door_process velmode(VEL_VELMODE, dir, options);
    EXPECT_EQ(velmode.wait_exit(), r.status);
    EXPECT_EQ(velmode.error_output(), "VELMODE: VELMORAN was killed by signal " + std::to_string(r.signal) + "\n");
  }
}

TEST(Launcher, UnwritableModeFileStopsBeforeTheDoor) {
  temp_dir dir;
  write_fake_door(dir);
  ::mkdir(dir.file("VELMODE.TMP").c_str(), 0755);  // in the way of the mode file
  const launch run = run_launcher(dir, {"CHECK", "DOOR.SYS"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.error.find("VELMODE.TMP"), std::string::npos) << run.error;
  EXPECT_FALSE(dir.exists("started.txt"));
}

// ---------------------------------------------------------------------------
// Launchers started together in one directory (a BBS starting two nodes at
// the same moment) share VELMODE.TMP and its temporaries.

// A stand-in VELMORAN that leaves a file named after its process and ends
// with status 0.
void write_marking_door(const temp_dir& dir) {
  dir.write("VELMORAN", "#!/bin/sh\n: > \"ran.$$\"\nexit 0\n");
  ::chmod(dir.file("VELMORAN").c_str(), 0755);
}

std::size_t files_starting(const temp_dir& dir, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    if (entry.path().filename().string().starts_with(prefix)) ++n;
  return n;
}

// VELMODE CHECK DOOR.SYS started in dir, its standard error into the file
// errors (the console to /dev/null).
pid_t start_launcher(const temp_dir& dir, const std::string& errors) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    const int error_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || error_fd < 0 || ::chdir(dir.path.c_str()) != 0) ::_exit(126);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(error_fd, 2);
    ::execl(VEL_VELMODE, "VELMODE", "CHECK", "DOOR.SYS", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

int exit_status_of(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first launcher is held by the test at the moment its temporary
// exists and is not locked yet; the second runs from start to end
// meanwhile, cleaning the leftovers of killed launchers as every start
// does. Neither takes the other's temporary for one.
TEST(Launcher, TwoAtOnceNeverTakeTheOthersTemporaryForALeftover) {
  run_options options;
  options.line = "local";
  options.faketime = "";
  options.args = {"CHECK", "DOOR.SYS"};
  test::prepare_for_tracing(options);
  // The launcher is taken hold of just after it is started; should it be
  // past the point by then (a busy machine), it is started once more.
  std::unique_ptr<temp_dir> node;
  std::unique_ptr<door_process> launched;
  std::unique_ptr<test::held_at_call> held;
  for (int attempt = 0; attempt < 5 && !(held && held->reached()); ++attempt) {
    held.reset();
    launched.reset();
    node = std::make_unique<temp_dir>();
    write_marking_door(*node);
    launched = std::make_unique<door_process>(VEL_VELMODE, *node, options);
    held = std::make_unique<test::held_at_call>(launched->pid(), test::flocking(node->file("VELMODE.TMP.tmp-")));
  }
  ASSERT_TRUE(held->reached()) << launched->local_output();
  const temp_dir& dir = *node;
  door_process& first = *launched;
  ASSERT_EQ(files_starting(dir, "VELMODE.TMP.tmp-"), 1u);

  temp_dir errors;
  EXPECT_EQ(exit_status_of(start_launcher(dir, errors.file("second"))), 0) << errors.read("second");
  held->release();
  EXPECT_EQ(first.wait_exit(), 0) << first.local_output();
  EXPECT_EQ(first.error_output(), "");
  EXPECT_EQ(files_starting(dir, "ran."), 2u) << "both doors were started";
  EXPECT_EQ(dir.read("VELMODE.TMP"), "CHECK\r\n");
  EXPECT_EQ(files_starting(dir, "VELMODE.TMP.tmp-"), 0u);
}

// Pairs of launchers, and bursts of twenty, started together in one
// directory: every one writes the mode file and starts its door.
TEST(Launcher, PairsAndBurstsStartedTogetherAllStartTheirDoor) {
  temp_dir dir;
  write_marking_door(dir);
  temp_dir errors;
  struct wave {
    int launchers;
    int times;
  };
  int started = 0, failed = 0;
  std::string first_failure;
  for (const wave w : {wave{2, 250}, wave{20, 50}}) {
    for (int time = 0; time < w.times; ++time) {
      std::vector<pid_t> launchers;
      for (int i = 0; i < w.launchers; ++i)
        launchers.push_back(start_launcher(dir, errors.file(std::to_string(i))));
      for (int i = 0; i < w.launchers; ++i) {
        ++started;
        const int status = exit_status_of(launchers[static_cast<std::size_t>(i)]);
        const std::string said = errors.read(std::to_string(i));
        if (status == 0 && said.empty()) continue;
        if (failed++ == 0) first_failure = "status " + std::to_string(status) + ": " + said;
      }
    }
  }
  EXPECT_EQ(failed, 0) << "of " << started << " launchers; the first: " << first_failure;
  EXPECT_EQ(files_starting(dir, "ran."), static_cast<std::size_t>(started));
  EXPECT_EQ(files_starting(dir, "VELMODE.TMP.tmp-"), 0u);
}

}  // namespace
}  // namespace vel
