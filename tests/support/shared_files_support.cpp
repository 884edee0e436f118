// Test support for shared files: held locks, waiters in the kernel's lock
// table (/proc/locks), planted FIFOs and links.
#include "support/shared_files_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vel::test {

held_flock::held_flock(const std::string& path, bool exclusive) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0 || ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) throw std::runtime_error("cannot lock " + path);
}

held_flock::~held_flock() { release(); }

void held_flock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// A line of /proc/locks for a process waiting on the inode:
// "3: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
bool waiter_listed(int pid, unsigned long long inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") == std::string::npos || line.find("FLOCK") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word, previous;
    bool pid_seen = false;
    while (words >> word) {
      if (word == std::to_string(pid)) pid_seen = true;
      const std::size_t colon = word.rfind(':');
      if (pid_seen && colon != std::string::npos && word.find(':') != colon &&
          word.substr(colon + 1) == std::to_string(inode))
        return true;
    }
  }
  return false;
}

}  // namespace

bool wait_for_lock_waiter(int pid, const std::string& path, double seconds) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waiter_listed(pid, static_cast<unsigned long long>(info.st_ino))) return true;
    ::poll(nullptr, 0, 2);  // the lock table has no change notification
  }
  return false;
}

void make_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("cannot make a FIFO at " + path);
}

void make_symlink(const std::string& target, const std::string& path) {
  ::unlink(path.c_str());
  if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
}

unsigned file_mode(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<unsigned>(info.st_mode & 07777);
}

}  // namespace vel::test
