// The sysop's shell: which program runs, on which descriptors, and what
// its exit status comes back as.
#include "door/posix/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vel {
namespace {

// Sets an environment variable for one test and puts the old value back.
struct scoped_variable {
  // The old value is empty when the variable was not set, which is different from set to an empty
  // string, so the destructor can unset it again instead of leaving an empty value behind.
  std::string name;
  std::optional<std::string> old;
  // A null value removes the variable for the length of the test.
  scoped_variable(std::string n, const char* value) : name(std::move(n)) {
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // make the pointer that getenv returned invalid.
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value) ::setenv(name.c_str(), value, 1);
    else ::unsetenv(name.c_str());
  }
  ~scoped_variable() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

// The process id in the name keeps test processes that run side by side from overwriting each
// other's scripts. The caller removes the file.
std::string write_script(const std::string& name, const std::string& body) {
  auto path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()));
  // The stream is a temporary, so the script is flushed and closed at the end of this statement.
  // Still open for writing, it could not be started.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

struct shell_run {
  shell_outcome outcome;
  std::string output;
};

// The default list is worked out anew at each call, so it follows the COMSPEC and SHELL that the
// test has set by then. The output is read only after the shell has ended, so a script must write
// no more than the pipe holds, or it would wait for a reader for ever.
shell_run run_with_pipe(const std::vector<std::string>& programs = sysop_shell_programs()) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  ::close(in[1]);  // the shell reads end of file at once
  const shell_outcome outcome = run_sysop_shell(in[0], out[1], programs);
  ::close(in[0]);
  ::close(out[1]);
  // Our copy of the write end is closed by now. While it was open, the loop below would never see
  // end of file and would hang after the last byte.
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  return {outcome, got};
}

// COMSPEC, then SHELL, then /bin/sh: the first that can be run is the shell.
TEST(SysopShell, FallsBackFromComspecToShellToBinSh) {
  // This script also writes to stderr, which shows that both output streams go to the one
  // descriptor. The exit statuses 3, 4 and 9 tell which script ran.
  const std::string comspec = write_script("vel_comspec", "echo comspec ran; echo to stderr >&2; exit 3");
  const std::string shell = write_script("vel_shell", "echo shell ran; exit 4");
  const std::string unrunnable = write_script("vel_unrunnable", "exit 9");
  std::filesystem::permissions(unrunnable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A directory normally has its execute bits set, so a check of the permission alone would take
  // it for a program.
  const std::string directory = std::filesystem::temp_directory_path().string();
  struct row {
    const char* name;
    const char* comspec;
    const char* shell;
    int status;
    std::string output;
    // How many programs the list should hold: 3 when COMSPEC and SHELL can both be run, 2 when
    // only SHELL can, and 1 when just /bin/sh is left.
    std::size_t programs;
  };
  const row rows[] = {
      {"COMSPEC runs", comspec.c_str(), shell.c_str(), 3, "comspec ran\nto stderr\n", 3},
      {"no COMSPEC", nullptr, shell.c_str(), 4, "shell ran\n", 2},
      {"a DOS COMSPEC", "C:\\COMMAND.COM", shell.c_str(), 4, "shell ran\n", 2},
      {"COMSPEC missing", "/nonexistent/command.com", shell.c_str(), 4, "shell ran\n", 2},
      {"COMSPEC not executable", unrunnable.c_str(), shell.c_str(), 4, "shell ran\n", 2},
      {"COMSPEC a directory", directory.c_str(), shell.c_str(), 4, "shell ran\n", 2},
      {"COMSPEC on PATH", "vel-no-such-shell", shell.c_str(), 4, "shell ran\n", 2},
      {"neither: /bin/sh reads end of file", "/nonexistent/a", "/nonexistent/b", 0, "", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both variables are put back at the end of each pass, so no row sees the settings of the one
    // before.
    scoped_variable c("COMSPEC", r.comspec);
    scoped_variable s("SHELL", r.shell);
    EXPECT_EQ(sysop_shell_programs().size(), r.programs);
    const shell_run run = run_with_pipe();
    EXPECT_EQ(run.outcome.end, shell_end::exited);
    EXPECT_EQ(run.outcome.status, r.status);
    EXPECT_EQ(run.output, r.output);
  }
  for (const std::string& file : {comspec, shell, unrunnable}) std::filesystem::remove(file);
}

TEST(SysopShell, AProgramThatWillNotStartGivesWayToTheNext) {
  // An executable file whose interpreter is missing: found runnable, but
  // the kernel refuses to start it.
  const auto broken = std::filesystem::temp_directory_path() / ("vel_broken" + std::to_string(::getpid()));
  std::ofstream(broken) << "#!/nonexistent/interpreter\n";
  std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
  const std::string shell = write_script("vel_next", "echo next ran");
  // The broken file is executable and so gets into the list. The step to the next program has to
  // happen when the start fails, not when the list is made.
  scoped_variable c("COMSPEC", broken.c_str());
  scoped_variable s("SHELL", shell.c_str());
  const shell_run run = run_with_pipe();
  EXPECT_EQ(run.outcome.end, shell_end::exited);
  EXPECT_EQ(run.output, "next ran\n");
  // None of the list starts: nothing ran.
  EXPECT_EQ(run_with_pipe({broken.string()}).outcome.end, shell_end::not_started);
  std::filesystem::remove(broken);
  std::filesystem::remove(shell);
}

TEST(SysopShell, AShellKilledBySignalIsToldApart) {
  // $$ is the script's own process id, and SIGKILL cannot be caught, so the shell ends by the
  // signal and has no exit status.
  const std::string shell = write_script("vel_crash", "kill -KILL $$");
  scoped_variable c("COMSPEC", shell.c_str());
  const shell_run run = run_with_pipe();
  EXPECT_EQ(run.outcome.end, shell_end::killed);
  // For a killed shell the status field holds the signal number.
  EXPECT_EQ(run.outcome.status, SIGKILL);
  std::filesystem::remove(shell);
}

TEST(SysopShell, RunsInAProcessGroupOfItsOwn) {
  // The fifth field of the stat line is the process group, and rest takes everything after it. The
  // fields are split at blanks, so the script's name must have none, or the group would move to
  // another variable. read is built into the shell, so the process looked at is the shell itself.
  const std::string shell = write_script("vel_group", "read -r pid name state parent group rest < /proc/$$/stat; echo $group; echo $$");
  scoped_variable c("COMSPEC", shell.c_str());
  const shell_run run = run_with_pipe();
  // With id 4711 the output is "4711\n4711\n": the part before the first line end, with a line end
  // added, must equal all that follows it.
  const std::size_t split = run.output.find('\n');
  ASSERT_NE(split, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(0, split) + "\n", run.output.substr(split + 1)) << "group id = its own id";
  std::filesystem::remove(shell);
}

TEST(SysopShell, NeedsAConsole) {
  // Headless: no terminal to run on, so nothing runs on the door's own
  // descriptors (which may be the caller's line).
  std::string marker = std::filesystem::temp_directory_path() / ("vel_shell_ran" + std::to_string(::getpid()));
  std::string shell = write_script("vel_headless", "touch " + marker);
  scoped_variable s("COMSPEC", shell.c_str());
  // The list does hold a program that can run, so not_started can come only from the two
  // descriptors of -1.
  EXPECT_EQ(run_sysop_shell(-1, -1, sysop_shell_programs()).end, shell_end::not_started);
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove(shell);
}

}  // namespace
}  // namespace vel
