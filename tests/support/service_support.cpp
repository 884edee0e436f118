// Test support: system services run by the test, and a login user made for
// them.
#include "support/service_support.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "support/terminal_support.h"

extern char** environ;

namespace vel::test {

namespace {

// The test's environment with `extra` on top, as NAME=VALUE strings.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) variables[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) variables[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : variables) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

std::string system_program(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const std::string path = dir + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

int run_program(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null_fd, fd);
    ::execv(args[0].c_str(), c_strings(args).data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

service::service(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::vector<std::string> args = argv;
  std::vector<std::string> variables = environment_with(env);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    // A process group of its own, so that the end takes its children too.
    ::setpgid(0, 0);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    ::execve(args[0].c_str(), c_strings(args).data(), c_strings(variables).data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  output_ = pipe_fds[0];
  reader_ = std::thread([this] { read_all(); });
}

service::~service() {
  ::kill(-pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // What the group's other members still hold of the log pipe goes with
  // them.
  ::kill(-pid_, SIGKILL);
  reader_.join();
  ::close(output_);
}

void service::read_all() {
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
      ended_ = true;
      changed_.notify_all();
      return;
    }
    log_.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
}

bool service::wait_for_log(const std::string& text, double seconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return log_.find(text) != std::string::npos || ended_; }) &&
         log_.find(text) != std::string::npos;
}

std::string service::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

login_user::login_user() {
  name = "velcaller" + std::to_string(::getpid());
  if (run_program({system_program("useradd"), "--system", "--no-create-home", "--home-dir", "/", "--shell",
                   "/bin/sh", "--password", "*", name}) != 0)
    throw std::runtime_error("useradd " + name + " failed");
  const passwd* user = ::getpwnam(name.c_str());
  if (!user) throw std::runtime_error("no user " + name + " after useradd");
  uid = user->pw_uid;
  gid = user->pw_gid;
}

login_user::~login_user() { run_program({system_program("userdel"), name}); }

void give_to_user(const std::string& dir, unsigned uid, unsigned gid) {
  if (::geteuid() != 0) return;
  const auto give = [&](const std::filesystem::path& path) {
    if (::lchown(path.c_str(), uid, gid) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot give " + path.string() + " away");
  };
  give(dir);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) give(entry.path());
}

}  // namespace vel::test
