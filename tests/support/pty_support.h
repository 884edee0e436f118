// Test support for lines on a pty: a pty pair whose master side the test
// reads and writes, and a stand-in BBS that runs a program on the slave as
// BBS packages with a standard I/O door method do: its own session, the
// slave as controlling terminal and as descriptors 0, 1 and 2.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vel::test {

// A new pty's master, the terminal 80 x 25 as a BBS sets it; slave_path
// receives the slave's device. Throws when no pty can be had.
int open_pty_master(std::string& slave_path);

struct pty_pair {
  int master = -1;
  std::string slave_path;
  std::string output;    // everything the master has read
  bool closed = false;   // the master read end of file or EIO: no slave descriptor is left

  pty_pair();
  ~pty_pair();
  pty_pair(const pty_pair&) = delete;
  pty_pair& operator=(const pty_pair&) = delete;

  // Writes bytes as typed on the terminal's other side.
  void send(const std::string& bytes) const;
  // Reads until output holds text at or after `from`, the pty closes or the
  // time passes. True when found.
  bool wait_for(const std::string& text, double seconds = 20, std::size_t from = 0);
  // Reads (and keeps) everything until the pty closes or the time passes.
  // True when it closed.
  bool wait_closed(double seconds = 20);

 private:
  // One read of what is there, waiting at most timeout_ms.
  void pump(int timeout_ms);
};

// A program run by a stand-in BBS on a pty.
class pty_program {
 public:
  // The environment holds RA (the directory), TERM, libfaketime with
  // `faketime` (when not empty and installed) and `env` on top; the program
  // runs in the directory.
  pty_program(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
              const std::map<std::string, std::string>& env, const std::string& faketime, pty_pair& pty);
  ~pty_program();
  pty_program(const pty_program&) = delete;
  pty_program& operator=(const pty_program&) = delete;

  // The exit status, or nullopt when killed by a signal or still running
  // after the time (then killed).
  std::optional<int> wait_exit(double seconds = 30);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  bool exited_ = false;
};

}  // namespace vel::test
