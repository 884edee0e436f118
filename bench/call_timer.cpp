// Times one call as the caller sees it: a program started with the
// caller's line on descriptor 3 (one end of a socket pair; the other end is
// read here), from just before its start to the arrival of a text on the
// line, then waited for to its end. Prints the time in microseconds and
// fails (exit status 1, the reason on stderr) when the text never came,
// the program ended with another status than the one expected, or it ran
// past the time limit.
//   call_timer [--text TEXT] [--status N] [--stderr FILE] [--limit SECONDS] -- PROGRAM [ARG ...]
// Without --text the time runs to the program's end (a program that does
// not speak on the line, such as grep). Standard input and output are
// /dev/null; standard error goes to FILE (default /dev/null). The
// environment is passed on as it is.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

long long now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "call_timer: %s\n", why.c_str());
  std::exit(1);
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string text;
  int expected = 0;
  const char* error_file = "/dev/null";
  int limit_s = 120;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) fail("missing value after " + arg);
    if (arg == "--text") text = argv[++i];
    else if (arg == "--status") expected = std::atoi(argv[++i]);
    else if (arg == "--stderr") error_file = argv[++i];
    else if (arg == "--limit") limit_s = std::atoi(argv[++i]);
    else fail("unknown option " + arg);
  }
  if (i >= argc) fail("usage: call_timer [--text TEXT] [--status N] [--stderr FILE] [--limit S] -- PROGRAM [ARG ...]");

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) fail("socketpair failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, sv[1], 3);  // dup2 clears close-on-exec
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, error_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);

  const long long started = now_ns();
  pid_t pid = 0;
  if (int e = ::posix_spawn(&pid, argv[i], &actions, nullptr, argv + i, environ); e != 0)
    fail(std::string("cannot start ") + argv[i] + ": " + std::strerror(e));
  ::close(sv[1]);

  const long long deadline = started + static_cast<long long>(limit_s) * 1000000000LL;
  long long arrived = 0;
  std::string received;
  bool open = true;
  while (open) {
    const long long left_ms = (deadline - now_ns()) / 1000000;
    if (left_ms <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      fail(std::string(argv[i]) + " ran past " + std::to_string(limit_s) + " s");
    }
    pollfd pfd{sv[0], POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left_ms)) < 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(sv[0], buffer, sizeof buffer);
    if (got <= 0) {
      open = false;
      break;
    }
    if (!text.empty() && arrived == 0) {
      // Only the tail that could hold the start of the text is kept.
      received.append(buffer, static_cast<std::size_t>(got));
      if (received.find(text) != std::string::npos) arrived = now_ns();
      else if (received.size() > text.size()) received.erase(0, received.size() - text.size());
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const long long ended = now_ns();
  ::close(sv[0]);

  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected)
    fail(std::string(argv[i]) + " ended with " + status_text(status) + ", not exit status " +
         std::to_string(expected));
  if (!text.empty() && arrived == 0) fail(std::string(argv[i]) + " never sent \"" + text + "\"");
  std::printf("%lld\n", ((text.empty() ? ended : arrived) - started) / 1000);
  return 0;
}
