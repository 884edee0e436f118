// Holding a running program at its system calls (ptrace), so that a test
// can kill it at an exact point of its writes into a node directory, or
// change the directory while the program waits at one of them.
#pragma once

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

// Lets the program (a child of this process) run until it is about to
// write() bytes that hold `text` into a file under `directory`, runs `then`
// while the program waits at that write, and lets it go on untraced. False
// when the program ended before such a write.
bool at_write_of(int pid, const std::string& directory, const std::string& text, const std::function<void()>& then);

}  // namespace vel::test
