// Test support for the system services a board without a BBS package puts
// in front of the door (sshd, socat): started by the test with their log
// read as it comes, and a login user made for the caller's session.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vel::test {

// The path of an installed program in the system's directories, "" when it
// is not installed.
std::string system_program(const std::string& name);

// Runs a program (argv[0] a path) with its output thrown away and waits for
// it: its exit status, or -1 when it could not run or was killed.
int run_program(const std::vector<std::string>& argv);

// A service the test runs: argv[0] is its path; the environment is the
// test's with `env` on top. Its standard output and error are read into
// log() by a thread; it is sent SIGTERM and waited for at the end.
class service {
 public:
  explicit service(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~service();
  service(const service&) = delete;
  service& operator=(const service&) = delete;

  // Waits until the log holds the text; false at the timeout or when the
  // service ended without it.
  bool wait_for_log(const std::string& text, double seconds = 20) const;
  std::string log() const;

 private:
  void read_all();
  int pid_ = -1;
  int output_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string log_;
  bool ended_ = false;
  std::thread reader_;
};

// A login user of its own for one test (root only): /bin/sh as its shell,
// / as its home, no password (so only a key lets it in). Removed at the end.
struct login_user {
  std::string name;
  unsigned uid = 0;
  unsigned gid = 0;
  login_user();
  ~login_user();
  login_user(const login_user&) = delete;
  login_user& operator=(const login_user&) = delete;
};

// Gives the directory and everything in it to the user (when running as
// root).
void give_to_user(const std::string& dir, unsigned uid, unsigned gid);

}  // namespace vel::test
