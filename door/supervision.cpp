// Call supervision: the carrier, the caller's time limit with its low-time
// warning, the inactivity limit, the two status rows of the local screen,
// the sysop's Alt keys, the waits that block in poll(), and door_exit, the
// one way the layer ends the program.
#include "door/supervision.h"

#include "door/dos_text.h"
#include "door/errors.h"
#include "door/output.h"
#include "door/posix/console.h"
#include "door/posix/line.h"
#include "door/posix/signals.h"
#include "door/posix/trace.h"
#include "door/posix/wait.h"

namespace vel {

namespace {

constexpr int banner_row = 24;
constexpr int status_row = 25;
constexpr int time_column = 72;
constexpr int exceeded_column = 70;

std::uint8_t status_attribute(const door_state& door) { return static_cast<std::uint8_t>(door.params.status_attribute & 255); }

// Writes text on a status row only where the cells differ, so that the
// console has nothing to redraw when the field has not changed.
void write_status_cells(door_state& door, int row, int col, std::string_view text) {
  const std::uint8_t attr = status_attribute(door);
  bool same = true;
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= screen_columns; ++i) {
    const screen_cell& cell = cell_at(door.screen, row, col + static_cast<int>(i));
    if (cell.ch != static_cast<std::uint8_t>(text[i]) || cell.attr != attr) {
      same = false;
      break;
    }
  }
  if (!same) write_cells(door.screen, row, col, text, attr);
}

// Text to the caller and the local screen without a status refresh: the
// time tests send this way, so they never run inside themselves.
void show_unsupervised(door_state& door, std::string_view text) {
  send_raw(door, text);
  local_show(door, text);
}

[[noreturn]] void time_limit_exceeded(door_state& door) {
  write_cells(door.screen, banner_row, exceeded_column, door.texts.exceeded_mark, status_attribute(door));
  send_raw(door, "\a");
  show_unsupervised(door, door.texts.time_limit);
  hang_up(door);
  door_exit(door, end_reason::time_limit);
}

void draw_status_rows(door_state& door) {
  const std::uint8_t attr = status_attribute(door);
  clear_row(door.screen, banner_row, attr);
  clear_row(door.screen, status_row, attr);
  write_cells(door.screen, status_row, 2, door.texts.user_name, attr);
  const std::string& line_text = door.mode == comm_mode::local ? door.texts.local_label : door.texts.baud_text;
  write_cells(door.screen, status_row, door.params.baud_column, line_text, attr);
  if (door.params.caller_lines < banner_row) write_cells(door.screen, banner_row, 1, door.texts.status_banner, attr);
}

// A sysop key. Chat and the shell need a caller to serve: once the door has
// hung up or the carrier is gone they are used up and do nothing.
void sysop_key(door_state& door, int code, bool caller_gone) {
  trace(trace_topic::key, "the sysop's Alt key, scan code ", -code);
  switch (code) {
    case alt_r:
    case alt_x:
      door_exit(door, end_reason::sysop_return);
    case alt_h:
      hang_up(door);
      door_exit(door, end_reason::sysop_hang_up);
    case alt_j:
      if (!caller_gone) sysop_shell(door);
      break;
    case alt_minus:
      door.start_time -= 60;
      break;
    case alt_equals:
      door.start_time += 60;
      if (door.start_time > 60) door.low_time_warning_given = false;
      break;
    case alt_c:
      if (!door.in_chat && !caller_gone) chat_mode(door);
      break;
    default:  // any other Alt key is used up
      break;
  }
}

// A call that is over is over, whatever else the program found: a caller
// the door hung up on because of a set-up fault found afterwards has still
// been hung up on.
int final_exit_status(const door_state& door) {
  if (door.call_over) return static_cast<int>(exit_status::call_over);
  return static_cast<int>(door.outcome);
}

// The no-carrier ending: the text on the status row, a short delay, the end.
[[noreturn]] void carrier_lost_ending(door_state& door) {
  trace(trace_topic::line, hangup_signalled() ? "carrier lost (SIGHUP)" : "carrier lost");
  door.carrier_ending = true;
  status_message(door, door.texts.no_carrier);
  delay_ticks(door, door.params.no_carrier_delay);
  door_exit(door, end_reason::carrier_lost);
}

}  // namespace

void poll_call(door_state& door) {
  if (door.exiting) return;
  // SIGTERM or SIGINT: the BBS (or the sysop) wants the door to end now.
  if (terminate_signalled()) {
    trace(trace_topic::line, "the BBS's signal to end (SIGTERM or SIGINT)");
    door_exit(door, end_reason::terminate_signal);
  }
  // SIGHUP is carrier loss whatever the line; a local session has lost its
  // terminal then. A line the door hung up itself has lost no carrier.
  const bool carrier_lost = !door.line.hung_up &&
      ((door.mode != comm_mode::local && line_carrier_lost(door.line)) || hangup_signalled());
  if (!door.in_shell) {
    console_poll_keys(door.console);
    if (console_sysop_key_waiting(door.console))
      sysop_key(door, console_read_sysop_key(door.console), door.call_over || carrier_lost);
  }
  if (carrier_lost && !door.carrier_ending) carrier_lost_ending(door);
}

void end_if_signalled(door_state& door) {
  if (door.exiting) return;
  if (terminate_signalled()) door_exit(door, end_reason::terminate_signal);
  if (hangup_signalled() && !door.carrier_ending) carrier_lost_ending(door);
}

void refresh_time_field(door_state& door) {
  if (!door.initialised || door.exiting) return;
  // The clock is monotonic: elapsed time never goes back, whatever the
  // time of day, and a start moved on by the sysop's minutes stays ahead.
  const std::int64_t elapsed = units_now(door.clock) - door.start_time;
  const std::int64_t left = door.time_allowance - elapsed;
  std::string field = " " + int_text(left / 60 + 1) + door.texts.minutes_suffix;
  // Padded to the end of the row, so a shorter number leaves nothing behind.
  if (static_cast<int>(field.size()) < screen_columns - time_column + 1)
    field.resize(static_cast<std::size_t>(screen_columns - time_column + 1), ' ');
  write_status_cells(door, status_row, time_column, field);
  if (left <= 0) time_limit_exceeded(door);
  if (left < door.params.low_time_threshold && !door.low_time_warning_given) {
    door.low_time_warning_given = true;
    send_raw(door, "\a");
    std::string warning(line_end);
    warning += door.texts.low_time_warning;
    warning += line_end;
    show_unsupervised(door, warning);
  }
}

void draw_status_rows_then_time(door_state& door) {
  if (!door.initialised || door.exiting) return;
  draw_status_rows(door);
  refresh_time_field(door);
}

void status_message(door_state& door, std::string_view text) {
  const std::uint8_t attr = status_attribute(door);
  clear_row(door.screen, status_row, attr);
  int col = (screen_columns - static_cast<int>(text.size())) / 2;
  if (col < 1) col = 1;
  write_cells(door.screen, status_row, col, text, attr);
}

bool key_waiting(door_state& door) {
  poll_call(door);
  console_poll_keys(door.console);
  if (console_key_waiting(door.console)) return true;
  return door.mode != comm_mode::local && line_keys_waiting(door.line);
}

void await_input(door_state& door) {
  const std::int64_t idle_start = units_now(door.clock);
  const std::int64_t limit = door.params.inactivity_limit;
  bool warned = false;
  for (;;) {
    if (key_waiting(door)) return;
    release_slice(door);
    poll_call(door);
    const std::int64_t now = units_now(door.clock);
    refresh_time_field(door);
    const std::int64_t idle = now - idle_start;
    if (idle > limit - 30 && !warned) {
      send_raw(door, "\a");
      show_line(door, door.texts.idle_warning);
      warned = true;
    }
    if (idle > limit) {
      show_line(door, door.texts.idle_hang_up);
      delay_ticks(door, 54);
      hang_up(door);
      door_exit(door, end_reason::inactivity);
    }
  }
}

void hang_up(door_state& door) {
  trace(trace_topic::line, "hang-up");
  door.call_over = true;
  status_message(door, door.texts.hanging_up);
  if (door.mode == comm_mode::local) return;
  line_set_dtr(door.line, false);
  delay_ticks(door, door.params.hang_up_delay);
  line_set_dtr(door.line, true);
}

bool line_given_up(const door_state& door) { return door.mode != comm_mode::local && door.line.ended; }

void door_exit(door_state& door, end_reason reason) {
  // A caller whose line is gone, or a door the BBS stopped, goes back to
  // no one: the call is over whatever the program had decided.
  if (reason == end_reason::carrier_lost || reason == end_reason::terminate_signal) door.call_over = true;
  if (door.exiting) throw door_ended{final_exit_status(door), reason};
  door.exiting = true;
  if (door.emulation != terminal_emulation::ascii) {
    send_raw(door, "\x1b[0m");
    local_show(door, "\x1b[0m");
  }
  if (door.mode == comm_mode::local) {
    clear_whole_screen(door.screen);
    door.screen.row = 1;
    door.screen.col = 1;
    ++door.screen.generation;
  } else {
    status_message(door, door.texts.returning);
  }
  console_draw(door.console, view_of(door.screen), true);
  if (door.mode != comm_mode::local) close_caller_line(door.line);
  close_console(door.console);
  door.ended = true;
  throw door_ended{final_exit_status(door), reason};
}

void delay_ticks(door_state& door, int n) {
  // A line the door has ended (a socket shut down, a pty or pipe let go)
  // has no caller left to pace: the BBS is waiting for the door, so its
  // delays end at once.
  if (line_given_up(door)) return;
  const tick_count start = door.clock.ticks();
  while (door.clock.ticks() - start < n) idle_wait(door);
}

void idle_wait(door_state& door) {
  // Also sends on what the console's terminal has not yet taken.
  console_draw(door.console, view_of(door.screen), true);
  // What the keyboard sent is decoded now, so an unread key cannot keep the
  // console's descriptor readable.
  console_poll_keys(door.console);
  // Bytes already waiting in the line's ring, a line that has gone, and a
  // line that was hung up would wake poll() at once: they are not watched,
  // and the wait lasts its tick.
  int line_fd = -1;
  if (door.mode != comm_mode::local && !door.line.carrier_lost && !door.line.hung_up &&
      !line_keys_waiting(door.line) && !door.line.carrier_lost)  // the read may have found the end
    line_fd = line_poll_fd(door.line);
  int timeout = milliseconds_to_next_tick();
  if (door.idle_hook) {
    door.idle_hook(door);
    timeout = 0;
  }
  wait_readable(line_fd, console_poll_fd(door.console), timeout, console_write_fd(door.console));
  drain_signal_wake();
  if (door.mode != comm_mode::local) line_waited(door.line);
  // A wait that only reads keys (no poll_call) would otherwise go on for
  // ever once the caller has gone, or after the BBS asked the door to end.
  if (!door.exiting && terminate_signalled()) door_exit(door, end_reason::terminate_signal);
  // A line the door hung up itself is not a lost carrier.
  if (door.mode != comm_mode::local && !door.exiting && !door.carrier_ending && !door.line.hung_up &&
      (door.line.carrier_lost || hangup_signalled()))
    carrier_lost_ending(door);
}

void release_slice(door_state& door) { idle_wait(door); }

}  // namespace vel
