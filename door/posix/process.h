// Starting child programs: the sysop's shell on the console.
#pragma once

#include <string>
#include <vector>

namespace vel {

// The programs the sysop's shell may be, in the order they are tried:
// COMSPEC, SHELL (each when set) and /bin/sh, keeping only those that can
// be run (a file found, directly or on PATH, that this user may execute).
// Empty when none can.
std::vector<std::string> sysop_shell_programs();

// How the sysop's shell ended.
enum class shell_end {
  exited,           // it ended by itself; status holds its exit status
  killed,           // a signal nobody in the door sent ended it (a crash, the out-of-memory killer)
  ended_for_door,   // SIGHUP, SIGTERM or SIGINT came for the door: the door ended the shell
  not_started,      // no program of the list could be started, or no console to run it on
};

struct shell_outcome {
  shell_end end = shell_end::not_started;
  int status = -1;
};

// Runs the first program of the list that starts, interactively, in a
// process group of its own, on the console's terminal, and waits until it
// ends. When the terminal is the door's controlling terminal and the door
// holds it, the shell is given the terminal for its run and the door takes
// it back however the shell ended. A SIGHUP, SIGTERM or SIGINT for the door
// meanwhile ends the shell's process group (SIGHUP and SIGTERM, then
// SIGKILL after a short wait) before this returns; the door's own flags stay
// raised, for it to end as the signal asks.
shell_outcome run_sysop_shell(int console_in_fd, int console_out_fd, const std::vector<std::string>& programs);

}  // namespace vel
