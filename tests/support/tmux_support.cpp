// Test support: a tmux window as the sysop's terminal.
#include "support/tmux_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vel::test {

namespace {

// Runs a program (no shell between) and returns what it wrote to stdout.
std::string output_of(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(out[1], 1);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return got;
}

}  // namespace

bool tmux_available() { return !output_of({"tmux", "-V"}).empty(); }

tmux_window::tmux_window(int columns, int rows, const std::string& command) {
  char pattern[] = "/tmp/velmoran-tmux-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  directory_ = pattern;
  socket_ = directory_ + "/socket";
  const std::string config = directory_ + "/tmux.conf";
  std::ofstream(config) << "set -g status off\n";
  run({"-f", config, "new-session", "-d", "-s", "test", "-x", std::to_string(columns), "-y", std::to_string(rows),
       command});
  std::string tty = run({"display-message", "-p", "-t", "test", "#{pane_tty}"});
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  if (tty.empty()) throw std::runtime_error("tmux started no window");
  device_ = tty;
}

tmux_window::~tmux_window() {
  run({"kill-server"});
  std::error_code ec;
  std::filesystem::remove_all(directory_, ec);
}

std::string tmux_window::run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return output_of(argv);
}

std::vector<std::string> tmux_window::screen() const {
  std::vector<std::string> rows;
  std::istringstream text(run({"capture-pane", "-p", "-t", "test"}));
  for (std::string row; std::getline(text, row);) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

bool tmux_window::wait_for(const std::function<bool(const std::vector<std::string>&)>& test, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (test(screen())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 20);
  }
}

void tmux_window::send_keys(const std::string& keys) const { run({"send-keys", "-t", "test", keys}); }

void tmux_window::resize(int columns, int rows) const {
  run({"resize-window", "-t", "test", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string screen_text(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) text += std::to_string(i + 1) + "|" + rows[i] + "\n";
  return text;
}

}  // namespace vel::test
