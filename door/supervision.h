// Call supervision: carrier, time limit, inactivity, the status rows and
// the sysop's Alt keys (chat, shell, minutes, hang-up, return to the BBS).
// Every way out ends the program through door_exit.
#pragma once

#include <string_view>

#include "door/door_state.h"

namespace vel {

// Sysop key codes as the console gives them: minus the PC scan code of the
// Alt key.
inline constexpr int alt_r = -19;
inline constexpr int alt_x = -45;
inline constexpr int alt_h = -35;
inline constexpr int alt_j = -36;
inline constexpr int alt_c = -46;
inline constexpr int alt_minus = -130;
inline constexpr int alt_equals = -131;

// One supervision pass: carrier, sysop keys, signals.
void poll_call(door_state& door);
// Ends the door as poll_call would when the BBS has signalled it (SIGTERM,
// SIGINT or SIGHUP); otherwise returns. For a failure that a signal caused
// (a wait for a file lock it interrupted): the call ends as the signal
// asked, not as a set-up error.
void end_if_signalled(door_state& door);
// The remaining-time field of the status row, and the time tests: the
// low-time warning, and the end of the call once no time is left.
void refresh_time_field(door_state& door);
// Both status rows drawn afresh, then refresh_time_field.
void draw_status_rows_then_time(door_state& door);
void status_message(door_state& door, std::string_view text);
// poll_call, then true when a key waits on either side.
bool key_waiting(door_state& door);
// Waits for a key from either side with the inactivity limit.
void await_input(door_state& door);
// Drops the line: on a serial line DTR off, 55 ticks, DTR on again; a
// connection (a socket, a pty, a pipe) ends for good at once.
void hang_up(door_state& door);
// True once the door has ended a connection itself (its hang-up, or a
// stalled write: a socket shut down, a pty or pipe let go): nothing
// reaches the caller any more, and every wait that only paces him ends at
// once. A serial line is never ended so: it keeps its DTR drops and waits.
bool line_given_up(const door_state& door);
// Ends the door: terminal reset, status row, line closed; throws door_ended
// with the reason and the exit status: call_over once the door hung up, the
// carrier was lost or a signal ended the door, else the outcome the program
// set (setup_error among them).
[[noreturn]] void door_exit(door_state& door, end_reason reason = end_reason::program_end);
// Waits n ticks, blocking in poll() and redrawing the console; at once
// when the door has ended the line.
void delay_ticks(door_state& door, int n);
// Blocks until input may have arrived or at most one tick has passed,
// drawing the console first. Every waiting loop calls it.
void idle_wait(door_state& door);
void release_slice(door_state& door);

// Sysop functions behind Alt-C and Alt-J.
void chat_mode(door_state& door);
void sysop_shell(door_state& door);

}  // namespace vel
