// Child programs: the sysop's shell, run on the console's terminal while
// the door waits for it.
#include "door/posix/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "door/posix/unique_fd.h"

namespace vel {

namespace {

// COMSPEC names the command interpreter on a PC; SHELL is the sysop's own.
const char* shell_program() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

[[noreturn]] void become_shell(int in_fd, int out_fd, const char* program, int failure_fd) {
  // Only async-signal-safe calls between fork and exec.
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(out_fd, 2);
  for (int s : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGCHLD}) ::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const argv[] = {const_cast<char*>(program), nullptr};
  ::execvp(program, argv);
  int error = errno;
  [[maybe_unused]] auto n = ::write(failure_fd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

int run_sysop_shell(int console_in_fd, int console_out_fd) {
  // Without a console terminal the shell would inherit the door's own
  // descriptors, which may be the caller's line: never start it there.
  if (console_in_fd < 0 || console_out_fd < 0) return -1;
  const char* program = shell_program();
  // The child reports a failed exec on a pipe that a successful exec closes.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  unique_fd failure_read(ends[0]), failure_write(ends[1]);
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) become_shell(console_in_fd, console_out_fd, program, failure_write.get());
  failure_write.reset();  // only the child's copy is left: a successful exec ends the read
  int error = 0;
  ssize_t n;
  while ((n = ::read(failure_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (n > 0) return -1;  // the program could not be started
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace vel
