// Test support: pseudo-terminals read by a thread, programs run on one, and
// the processes a launcher started.
#include "support/terminal_support.h"
#include "support/pty_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vel::test {

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

terminal::terminal() {
  master_ = open_pty_master(device_);
  // Held open, so that the pty stays whole before the program opens it and
  // after it has closed it.
  slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  reader_ = std::thread([this] { read_all(); });
}

terminal::~terminal() {
  [[maybe_unused]] ssize_t n = ::write(stop_[1], "x", 1);
  reader_.join();
  ::close(stop_[0]);
  ::close(stop_[1]);
  ::close(slave_);
  ::close(master_);
}

void terminal::read_all() {
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

void terminal::type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void terminal::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

std::string terminal::output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

bool terminal::wait_for(const std::string& text, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (output().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 10);
  }
}

terminal_run run_on_terminal(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, double seconds) {
  std::string device;
  const int master = open_pty_master(device);
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) variables[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  variables["TERM"] = "xterm";
  for (const auto& [k, v] : env) variables[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : variables) env_strings.push_back(k + "=" + v);
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> envp = c_strings(env_strings);
  std::vector<char*> argv = c_strings(arg_strings);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(device.c_str(), O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  terminal_run run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    ::poll(&fd, 1, 20);
    char buffer[4096];
    while ((fd.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, static_cast<std::size_t>(n));
      fd.revents = 0;
      ::poll(&fd, 1, 0);
    }
    if (ended) break;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;  // one more round for what is still in the pty
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(master);
      return run;
    }
  }
  ::close(master);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

namespace {

// What a file under /proc holds now; "" once its process has gone (a read
// then fails with ESRCH, which a stream would throw for).
std::string proc_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

struct directory_closer {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

std::vector<pid_t> child_processes(pid_t pid) {
  std::vector<pid_t> children;
  const std::unique_ptr<DIR, directory_closer> proc(::opendir("/proc"));
  if (!proc) return children;
  while (const dirent* entry = ::readdir(proc.get())) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    const std::string text = proc_text("/proc/" + std::string(entry->d_name) + "/stat");
    // pid (comm) state ppid ...: the name may hold blanks and brackets.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == pid) children.push_back(static_cast<pid_t>(id));
  }
  return children;
}

bool wait_for_process_end(pid_t pid, double seconds) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(seconds * 1000));
  ::close(fd);
  return ready > 0;
}

}  // namespace vel::test
