// Holding a running program at its system calls (ptrace), so that a test
// can kill it at an exact point of its writes into a node directory, or
// keep it stopped at a call while other processes run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace vel::test {

// Run options for a program that kill_at_write will hold. Under
// AddressSanitizer its leak check at the end is left out: that check traces
// the process itself, which a traced process cannot allow.
void prepare_for_tracing(run_options& options);

enum class kill_moment {
  before_write,  // at the start of the write: nothing of it is in the file
  after_write,   // once the write has returned: all of it is, nothing after
};

// Lets the program (a child of this process) run until its nth write
// (1-based) into a file under `directory` and kills it with SIGKILL at that
// moment; returns the file's name. nullopt when the program ended before
// that write: it is left to be reaped as usual (door_process::wait_exit).
std::optional<std::string> kill_at_write(int pid, const std::string& directory, int n, kill_moment moment);

// A system call at its entry: the number and the six arguments.
struct call_entry {
  std::uint64_t nr = 0;
  std::uint64_t args[6] = {};
};
// Tells whether the call a program (pid) enters is the one to hold it at.
using call_test = std::function<bool(int pid, const call_entry& call)>;
// A call that renames a file to path (rename, renameat, renameat2).
call_test renaming_to(const std::string& path);
// A call that takes an flock() on a file whose path starts with prefix.
call_test flocking(const std::string& prefix);
// A write() into a file whose path starts with prefix, of bytes that hold
// text.
call_test writing(const std::string& prefix, const std::string& text);

// A program (a child of this process) seized and let run until it enters
// the first system call the test matches; it stays stopped there, before
// the call, until release() lets it go on (the call then runs), or until
// this object goes. Do not reap the program (wait_exit) while it is held.
class held_at_call {
 public:
  held_at_call(int pid, const call_test& matches);
  ~held_at_call();
  held_at_call(const held_at_call&) = delete;
  held_at_call& operator=(const held_at_call&) = delete;
  // False when the program ended (or passed every such call) first.
  bool reached() const { return held_; }
  void release();

 private:
  int pid_;
  bool held_ = false;
  bool traced_ = false;
};

}  // namespace vel::test
