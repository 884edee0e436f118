// The two ways out that unwind to main: the end of the door, and a run-time
// error that the program's error trap turns into that end.
#pragma once

#include <stdexcept>
#include <string>

namespace vel {

// Thrown by door_exit once the line is closed and the terminal restored;
// main catches it and returns the exit status it carries.
struct door_ended {
  int exit_status = 0;
};

// A file that cannot be opened, read or written, an invalid argument: every
// unexpected failure. Caught once, by the error trap, which ends the program
// without a message.
struct run_time_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vel
