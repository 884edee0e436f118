// The two ways out that unwind to main: the end of the door, and a run-time
// error that the program's error trap turns into that end. Also the exit
// statuses the door ends with, which VELMODE passes on to the BBS.
#pragma once

#include <stdexcept>
#include <string>

namespace vel {

// The door's exit status, as the BBS (or its wrapper script) reads it.
// call_over wins over the others: a caller the door hung up on because of a
// set-up fault found afterwards has been hung up on all the same.
enum class exit_status : int {
  screened = 0,     // the caller goes back to the BBS after his screening
  setup_error = 1,  // the door could not run; the reason is on stderr
  call_over = 2,    // the door hung up on the caller, he dropped carrier, or the BBS's signal ended the door
  unscreened = 3,   // returned unscreened: the lock stayed busy, a damaged USERINFO.DAT, a door
                    // killed by a signal the BBS did not send (VELMODE's)
};

// Why the door layer ended the call, for the program's activity log.
enum class end_reason {
  program_end,       // the program's own end
  carrier_lost,      // the caller hung up (or SIGHUP)
  time_limit,        // the caller's time ran out
  inactivity,        // the inactivity limit
  sysop_hang_up,     // Alt-H
  sysop_return,      // Alt-X or Alt-R: back to the BBS at once
  terminate_signal,  // SIGTERM or SIGINT
};

// Thrown by door_exit once the line is closed and the terminal restored;
// main catches it and returns the exit status it carries.
struct door_ended {
  int exit_status = 0;
  end_reason reason = end_reason::program_end;
};

// A file that cannot be opened, read or written, an invalid argument: every
// unexpected failure. Caught by the error trap, which ends the program as a
// set-up error (the text on stderr and in the log, exit status 1), and by
// the check run once its verdict is reached, which tells it the same way
// and still leaves the caller as decided.
struct run_time_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vel
