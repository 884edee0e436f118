// Test support: pseudo-terminals, for a sysop's console the door draws on
// and reads Alt keys from, and for running a program with a terminal as its
// standard input and output.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vel::test {

// The strings as the null-ended array of pointers exec takes (they must
// outlive it).
std::vector<char*> c_strings(std::vector<std::string>& strings);

// A pty of 80 x 25 cells whose other side is read all the time (so the
// program drawing on it never blocks), with what arrived kept.
class terminal {
 public:
  terminal();
  ~terminal();
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  // The device to hand to the program (VELMORAN_CONSOLE, or its stdio).
  const std::string& device() const { return device_; }
  // Types bytes as the sysop.
  void type(const std::string& bytes);
  // Sets the terminal's size, as a window resized to it.
  void resize(int rows, int columns);
  // Everything the program wrote so far.
  std::string output() const;
  // Waits until the output holds the text; false after the timeout.
  bool wait_for(const std::string& text, double seconds = 20) const;

 private:
  void read_all();
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  int stop_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

struct terminal_run {
  std::optional<int> status;  // nullopt: killed, or still running at the timeout
  std::string output;         // what it wrote to the terminal
};

// Runs the program in dir with a new raw terminal (no output processing,
// so every CR it shows is its own) as its controlling terminal and its
// standard input, output and error, and waits for it to end. env is added
// to the environment; FAKETIME is not set unless env gives it.
terminal_run run_on_terminal(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env = {}, double seconds = 30);

// The ids of the processes whose parent is pid, from /proc.
std::vector<pid_t> child_processes(pid_t pid);

// Waits for a process (any, not only a child) to end; false at the timeout.
bool wait_for_process_end(pid_t pid, double seconds = 20);

}  // namespace vel::test
