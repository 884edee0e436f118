// The check run: the fixed order of the checks for one caller, from the
// opening of the log to the user database, and the driver that runs them.
// Each step shows and logs its own part and returns what happened; only
// the driver decides where the run goes from there.
#include "app/check/check_run.h"

#include "app/check/control_lists.h"
#include "app/config/config_program.h"
#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/status_panel.h"
#include "app/frame/userdb_header.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

bool blank_number(const std::string& number) { return number.empty() || number == " "; }

// The log opened (afresh on every run again); without the area-code list
// the caller can't be screened: at the console the configuration dialogue
// writes the starting files instead, a caller on a line is only told the
// door is not set up.
step_result opening_step(program& p) {
  open_activity_log(p);
  if (const file_presence area_codes = examine_file("AREACODE.DAT"); area_codes != file_presence::present) {
    if (!dialogue_at_console(p)) refuse_not_set_up(p, absence_text("AREACODE.DAT", area_codes));
    config_program(p, false);
    return step_result::configured;
  }
  use_colour(p, p.cfg.title_colour);
  move_cursor(p.door, 2, 2);
  write_log_entry(p, "Velmoran Executed. (Version " + p.values.version_long + ")");
  show_line(p.door, "Velmoran Version " + p.values.version_short + " - Caller Screening Door");
  return step_result::go_on;
}

// A blank number is not checked and carries the placeholder; a caller
// whose name is the database header's is sent away.
step_result caller_step(program& p) {
  if (blank_number(p.caller.voice_number)) {
    p.cfg.check_voice_numbers = "N";
    p.caller.voice_number = p.run.placeholder_number;
  }
  if (blank_number(p.caller.data_number)) {
    p.cfg.check_data_numbers = "N";
    p.caller.data_number = p.run.placeholder_number;
  }
  p.run.full_name = record_name(p.caller.first_name, p.caller.last_name);
  write_log_entry(p, "Processing User (Full Name): " + p.run.full_name);
  show_panel_cell(p, 6, 38, p.cfg.pass_colour, p.cfg.passed_word, true);
  if (is_database_header_name(p.run.full_name)) {
    p.run.disconnect = true;
    return step_result::leave;
  }
  return step_result::go_on;
}

step_result node_lock_step(program& p) {
  return take_run_node_lock(p) ? step_result::go_on : step_result::lock_busy;
}

using check_step = step_result (*)(program&);

// The order of the checks. A caller who comes through every one of them
// has passed.
constexpr check_step check_steps[] = {
    opening_step,      caller_step,       auto_pass_step,         bad_number_step,  lamer_step,
    node_lock_step,    phone_number_step, duplicate_step,         new_user_step,    new_user_password_step,
    second_look_step,
};

step_result run_steps(program& p) {
  for (const check_step step : check_steps)
    if (const step_result result = step(p); result != step_result::go_on) return result;
  return step_result::passed;
}

// The verdict carried out. What it does to the caller is settled before
// any file of the ending is written: a failed caller is disconnected, so a
// report file the door cannot write is told as a set-up fault and he is
// still left as decided (hung up when the settings say so).
[[noreturn]] void carry_out(program& p, step_result verdict) {
  if (verdict == step_result::failed) p.run.disconnect = true;
  try {
    if (verdict == step_result::failed) {
      if (!failure_report(p)) {
        // The node lock stayed busy: no report files. A caller who is to be
        // hung up still is; any other goes back unscreened.
        if (!hangs_up(p)) return_unscreened(p);
        write_log_entry(p, "Node Lock Busy - Failure Report Not Written.");
      }
    } else if (verdict != step_result::leave) {
      passed_path(p);
    }
  } catch (const run_time_error& error) {
    note_run_time_error(p, error);
  }
  exit_path(p);
}

}  // namespace

void run_check(program& p) {
  // What the screening compares (the lists, the numbers, the database) is
  // exactly what registration and the reports store, which keep no control
  // bytes: a TAB in a name or a DEL after a number must not make a caller
  // someone else.
  for (std::string* field : {&p.caller.first_name, &p.caller.last_name, &p.caller.alias, &p.caller.voice_number,
                             &p.caller.data_number})
    *field = without_control_bytes(*field);
  show_check_screen(p);
  for (;;) {
    switch (const step_result result = run_steps(p)) {
      case step_result::go_on:  // the steps never end on it: a caller through all of them passed
      case step_result::passed:
      case step_result::failed:
      case step_result::leave: carry_out(p, result);
      case step_result::lock_busy:
        if (!wait_for_node_lock(p, p.run.lock_attempts)) return_unscreened(p);
        continue;
      case step_result::run_again: continue;
      case step_result::unscreened: return_unscreened(p);
      case step_result::configured: program_end(p);
    }
  }
}

}  // namespace vel
