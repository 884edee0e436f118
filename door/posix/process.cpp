// Child programs: the sysop's shell, run on the console's terminal in a
// process group of its own while the door waits for it, and ended with its
// group when the BBS ends the door meanwhile.
#include "door/posix/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/posix/monotonic.h"
#include "door/posix/signals.h"
#include "door/posix/unique_fd.h"

namespace vel {

namespace {

// How long a shell asked to end (SIGHUP, SIGTERM) has before SIGKILL.
constexpr std::int64_t ending_grace_ms = 2000;

bool runnable(const std::string& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The file a program name runs, as execvp finds it: a name with a slash as
// it is, any other on PATH; "" when there is none this user may run.
std::string program_file(const std::string& name) {
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string_view directories = path && *path ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string_view directory = directories.substr(start, end - start);
    const std::string file = (directory.empty() ? std::string(".") : std::string(directory)) + "/" + name;
    if (runnable(file)) return file;
    if (end >= directories.size()) return {};
    start = end + 1;
  }
}

// What the child needs, made before fork: after it, only async-signal-safe
// calls.
struct shell_start {
  int in_fd, out_fd, failure_fd;
  bool take_terminal;
  std::vector<const char*> files;   // each program's file, in order
  std::vector<const char*> names;   // the name each goes by (its argv[0])
};

[[noreturn]] void become_shell(const shell_start& s) {
  ::setpgid(0, 0);
  // SIGTTOU is blocked here (the door blocked it before fork), so a group
  // that is not yet in the foreground may take the terminal.
  if (s.take_terminal) ::tcsetpgrp(s.in_fd, ::getpid());
  ::dup2(s.in_fd, 0);
  ::dup2(s.out_fd, 1);
  ::dup2(s.out_fd, 2);
  for (int signal : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGXFSZ, SIGWINCH})
    ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = ENOENT;
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    char* const argv[] = {const_cast<char*>(s.names[i]), nullptr};
    ::execv(s.files[i], argv);
    error = errno;
  }
  [[maybe_unused]] auto n = ::write(s.failure_fd, &error, sizeof error);
  ::_exit(127);
}

void signal_shell(pid_t shell, int signal) {
  ::kill(-shell, signal);  // its process group
  ::kill(shell, signal);   // and the shell itself, should it have left the group
}

bool door_asked_to_end() { return hangup_signalled() || terminate_signalled(); }

// True once the shell has ended; it is left a zombie (not reaped), so its
// process and group ids cannot be taken by another process meanwhile.
bool shell_ended(pid_t shell) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(shell), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == shell;
}

// Waits for the shell to end. A signal for the door ends the shell's group
// (SIGHUP, which a shell obeys, and SIGTERM with SIGCONT for a stopped job,
// then SIGKILL once the grace is over); true when that happened.
bool wait_for_shell(pid_t shell) {
  const unique_fd ended_fd(static_cast<int>(::syscall(SYS_pidfd_open, shell, 0)));
  bool ending = false, killed = false;
  std::int64_t deadline_ms = 0;
  while (!shell_ended(shell)) {
    if (!ending && door_asked_to_end()) {
      ending = true;
      for (int signal : {SIGHUP, SIGTERM, SIGCONT}) signal_shell(shell, signal);
      deadline_ms = monotonic_milliseconds() + ending_grace_ms;
    }
    int timeout_ms = -1;
    if (ending && !killed) {
      const std::int64_t left = deadline_ms - monotonic_milliseconds();
      if (left <= 0) {
        signal_shell(shell, SIGKILL);
        killed = true;
      } else {
        timeout_ms = static_cast<int>(left);
      }
    }
    // Without a pidfd (an old kernel) the end is looked for every 100 ms.
    if (!ended_fd && (timeout_ms < 0 || timeout_ms > 100)) timeout_ms = 100;
    pollfd watched[2] = {{ended_fd.get(), POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    ::poll(watched, 2, timeout_ms);
    drain_signal_wake();
  }
  // Nothing of the shell's group outlives a door the BBS ended.
  if (ending) signal_shell(shell, SIGKILL);
  return ending;
}

// SIGTTOU blocked for as long as it lives: the door may take its terminal
// back from the background group a shell left in the foreground.
struct terminal_stops_blocked {
  sigset_t old{};
  terminal_stops_blocked() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &stops, &old);
  }
  ~terminal_stops_blocked() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
  terminal_stops_blocked(const terminal_stops_blocked&) = delete;
  terminal_stops_blocked& operator=(const terminal_stops_blocked&) = delete;
};

}  // namespace

std::vector<std::string> sysop_shell_programs() {
  std::vector<std::string> programs;
  // COMSPEC names the command interpreter on a PC; SHELL is the sysop's own.
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(variable);
    if (value && *value && !program_file(value).empty()) programs.emplace_back(value);
  }
  if (!program_file("/bin/sh").empty()) programs.emplace_back("/bin/sh");
  return programs;
}

shell_outcome run_sysop_shell(int console_in_fd, int console_out_fd, const std::vector<std::string>& programs) {
  // Without a console terminal the shell would inherit the door's own
  // descriptors, which may be the caller's line: never start it there.
  if (console_in_fd < 0 || console_out_fd < 0) return {};
  std::vector<std::string> files;
  shell_start start{console_in_fd, console_out_fd, -1, false, {}, {}};
  for (const std::string& program : programs) {
    std::string file = program_file(program);
    if (file.empty()) continue;
    files.push_back(std::move(file));
    start.names.push_back(program.c_str());
  }
  for (const std::string& file : files) start.files.push_back(file.c_str());
  if (files.empty()) return {};
  // The child reports a failed exec on a pipe that a successful exec closes.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  unique_fd failure_read(ends[0]), failure_write(ends[1]);
  start.failure_fd = failure_write.get();

  const terminal_stops_blocked stops_blocked;
  // A terminal whose foreground is the door's group is the door's
  // controlling terminal: the shell gets it for its run (a job-control shell
  // would take it anyway) and the door takes it back afterwards.
  const pid_t door_group = ::getpgrp();
  start.take_terminal = ::tcgetpgrp(console_in_fd) == door_group;
  const pid_t shell = ::fork();
  if (shell < 0) return {};
  if (shell == 0) become_shell(start);
  // Also here, so that neither depends on which of the two runs first.
  ::setpgid(shell, shell);
  if (start.take_terminal) ::tcsetpgrp(console_in_fd, shell);
  failure_write.reset();  // only the child's copy is left: a successful exec ends the read
  int error = 0;
  ssize_t n;
  while ((n = ::read(failure_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  const bool ended_for_door = wait_for_shell(shell);
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  // However the shell ended (a crash or SIGKILL leaves its group, or a job
  // of its own, in the foreground), the terminal is the door's again.
  if (start.take_terminal) ::tcsetpgrp(console_in_fd, door_group);
  if (n > 0) return {};  // no program of the list could be started
  if (ended_for_door) return {shell_end::ended_for_door, -1};
  if (WIFEXITED(status)) return {shell_end::exited, WEXITSTATUS(status)};
  return {shell_end::killed, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

}  // namespace vel
