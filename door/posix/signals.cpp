// The process's signals: flags set by async-signal-safe handlers, and a
// self-pipe whose read end wakes every poll() the door blocks in.
#include "door/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vel {

namespace {

volatile std::sig_atomic_t hangup_flag = 0;
volatile std::sig_atomic_t terminate_flag = 0;
// Written by the handlers, so plain ints set before any handler is installed.
int wake_read_fd = -1;
int wake_write_fd = -1;

void wake() {
  int saved = errno;
  if (wake_write_fd >= 0) {
    char b = 1;
    // A full pipe already wakes poll(): a failed write loses nothing.
    [[maybe_unused]] auto n = ::write(wake_write_fd, &b, 1);
  }
  errno = saved;
}

extern "C" void on_hangup(int) {
  hangup_flag = 1;
  wake();
}

extern "C" void on_terminate(int) {
  terminate_flag = 1;
  wake();
}

void open_wake_pipe() {
  if (wake_read_fd >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no wake-ups: poll() still times out each tick
  wake_read_fd = fds[0];
  wake_write_fd = fds[1];
}

// Without SA_RESTART: a call that blocks (a wait for a file's lock)
// returns EINTR, so the door looks at its flags instead of waiting on.
void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  open_wake_pipe();
  handle(SIGPIPE, SIG_IGN);
  // A file grown to the size limit fails the write (EFBIG) as a full disk
  // does, and the door ends in order instead of being killed mid-write.
  handle(SIGXFSZ, SIG_IGN);
  handle(SIGHUP, on_hangup);
  handle(SIGTERM, on_terminate);
  handle(SIGINT, on_terminate);
}

bool hangup_signalled() { return hangup_flag != 0; }
bool terminate_signalled() { return terminate_flag != 0; }
int signal_wake_fd() { return wake_read_fd; }

void drain_signal_wake() {
  if (wake_read_fd < 0) return;
  char buffer[64];
  while (::read(wake_read_fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace vel
