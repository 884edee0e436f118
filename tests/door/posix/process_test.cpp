// The sysop's shell: which program runs, on which descriptors, and what
// its exit status comes back as.
#include "door/posix/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vel {
namespace {

// Sets an environment variable for one test and puts the old value back.
struct scoped_variable {
  std::string name;
  std::optional<std::string> old;
  scoped_variable(std::string n, const char* value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value) ::setenv(name.c_str(), value, 1);
    else ::unsetenv(name.c_str());
  }
  ~scoped_variable() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

std::string write_script(const std::string& name, const std::string& body) {
  auto path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()));
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

struct shell_run {
  int status;
  std::string output;
};

shell_run run_with_pipe() {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  ::close(in[1]);  // the shell reads end of file at once
  int status = run_sysop_shell(in[0], out[1]);
  ::close(in[0]);
  ::close(out[1]);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  return {status, got};
}

TEST(SysopShell, RunsComspecThenShellOnTheConsole) {
  std::string comspec = write_script("vel_comspec", "echo comspec ran; echo to stderr >&2; exit 3");
  std::string shell = write_script("vel_shell", "echo shell ran; exit 4");
  {
    scoped_variable c("COMSPEC", comspec.c_str());
    scoped_variable s("SHELL", shell.c_str());
    shell_run r = run_with_pipe();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "comspec ran\nto stderr\n");
  }
  {
    scoped_variable c("COMSPEC", nullptr);
    scoped_variable s("SHELL", shell.c_str());
    shell_run r = run_with_pipe();
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.output, "shell ran\n");
  }
  {
    scoped_variable c("COMSPEC", nullptr);
    scoped_variable s("SHELL", nullptr);
    EXPECT_EQ(run_with_pipe().status, 0);  // /bin/sh reads end of file and ends
  }
  std::filesystem::remove(comspec);
  std::filesystem::remove(shell);
}

TEST(SysopShell, MissingProgramOrConsoleIsMinusOne) {
  scoped_variable c("COMSPEC", "/nonexistent/command.com");
  EXPECT_EQ(run_with_pipe().status, -1);
  // Headless: no terminal to run on, so nothing runs on the door's own
  // descriptors (which may be the caller's line).
  std::string marker = std::filesystem::temp_directory_path() / ("vel_shell_ran" + std::to_string(::getpid()));
  std::string shell = write_script("vel_headless", "touch " + marker);
  scoped_variable s("COMSPEC", shell.c_str());
  EXPECT_EQ(run_sysop_shell(-1, -1), -1);
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove(shell);
}

}  // namespace
}  // namespace vel
