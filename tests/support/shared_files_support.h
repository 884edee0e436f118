// Test support for shared files: holding a file's flock() from the test as
// another node would, seeing a process wait for it, and planting files.
#pragma once

#include <string>

namespace vel::test {

// An flock() on a file, held by the test for the life of the object.
class held_flock {
 public:
  // exclusive: LOCK_EX, else LOCK_SH. The file must exist.
  held_flock(const std::string& path, bool exclusive = true);
  ~held_flock();
  held_flock(const held_flock&) = delete;
  held_flock& operator=(const held_flock&) = delete;
  void release();

 private:
  int fd_ = -1;
};

// Waits (at most `seconds`) until the kernel's lock table shows process
// pid blocked in flock() on the file at path: the point at which the test
// can change the file under the waiting process's feet.
bool wait_for_lock_waiter(int pid, const std::string& path, double seconds = 20);

// A FIFO at path (nobody ever opens its other end).
void make_fifo(const std::string& path);
// A symbolic link at path pointing to target.
void make_symlink(const std::string& target, const std::string& path);
// The permission bits of the file (not followed through a link).
unsigned file_mode(const std::string& path);

}  // namespace vel::test
