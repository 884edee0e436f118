// Test support for lines on a pty: the master side, and a stand-in BBS
// that runs a program with the slave as its terminal.
#include "support/pty_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/test_support.h"

extern char** environ;

namespace vel::test {

namespace {

using steady = std::chrono::steady_clock;

int milliseconds_left(steady::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

steady::time_point after(double seconds) {
  return steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

int open_pty_master(std::string& slave_path) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
  slave_path = ::ptsname(master);
  // A terminal the size of the door's screen, as a BBS sets it.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(master, TIOCSWINSZ, &size);
  return master;
}

pty_pair::pty_pair() { master = open_pty_master(slave_path); }

pty_pair::~pty_pair() {
  if (master >= 0) ::close(master);
}

void pty_pair::send(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void pty_pair::pump(int timeout_ms) {
  if (closed) return;
  pollfd p{master, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  ssize_t n = ::read(master, buffer, sizeof buffer);
  if (n > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno == EIO) {
    closed = true;  // every slave descriptor is closed
  }
}

bool pty_pair::wait_for(const std::string& text, double seconds, std::size_t from) {
  const auto deadline = after(seconds);
  for (;;) {
    if (output.size() >= from && output.find(text, from) != std::string::npos) return true;
    if (closed || steady::now() >= deadline) return false;
    pump(milliseconds_left(deadline));
  }
}

bool pty_pair::wait_closed(double seconds) {
  const auto deadline = after(seconds);
  while (!closed && steady::now() < deadline) pump(milliseconds_left(deadline));
  return closed;
}

pty_program::pty_program(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                         const std::map<std::string, std::string>& env, const std::string& faketime, pty_pair& pty) {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) variables[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const char* name : {"VELMORAN_LINE", "VELMORAN_CONSOLE", "VELMORAN_CHARSET", "VELMODE_MODE"}) variables.erase(name);
  variables["RA"] = directory;
  variables["TERM"] = "xterm";
  const std::string lib = libfaketime_path();
  if (!faketime.empty() && !lib.empty()) {
    variables["LD_PRELOAD"] = lib;
    variables["FAKETIME"] = faketime;
    variables["FAKETIME_NO_CACHE"] = "1";
    variables["DONT_FAKE_MONOTONIC"] = "0";
  }
  for (const auto& [k, v] : env) variables[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : variables) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Closed by the child's exec: from then on the slave is open, so the
  // master reads what comes rather than the EIO of a pty nobody opened.
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Its own session, with the pty as its controlling terminal.
    ::setsid();
    int slave = ::open(pty.slave_path.c_str(), O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
    for (int fd = 3; fd < 256; ++fd)
      if (fd != started[1]) ::close(fd);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(started[1]);
  char byte;
  while (::read(started[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
}

pty_program::~pty_program() {
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> pty_program::wait_exit(double seconds) {
  const auto deadline = after(seconds);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (steady::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      exited_ = true;
      return std::nullopt;
    }
    // The child's end is waited for without a fixed sleep: a short poll on
    // nothing between looks.
    ::poll(nullptr, 0, 10);
  }
  exited_ = true;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

}  // namespace vel::test
