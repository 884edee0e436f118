// The check run: the fixed order of the checks for one caller, from the
// opening of the log to the phone-number processing.
#include "app/check/check_run.h"

#include "app/check/control_lists.h"
#include "app/config/config_program.h"
#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/status_panel.h"
#include "app/lamers/lamer_manager.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

// Unwinds from the node lock's wait back to the start of the run.
struct check_run_restart {};

bool blank_number(const std::string& number) { return number.empty() || number == " "; }

// Takes the lock (and returns), or waits two seconds and restarts the run;
// after the fifth wait the caller goes back to the BBS unscreened.
void node_lock_step(program& p) {
  if (take_run_node_lock(p)) return;
  if (!wait_for_node_lock(p, p.run.lock_attempts)) return_unscreened(p);
  restart_check_run(p);
}

// Everything from the opening of the log to the hand-over to the phone
// numbers; a busy node lock unwinds out of it to run it again.
[[noreturn]] void run_from_log(program& p) {
  open_activity_log(p);
  if (p.values.lamer_mode) lamer_manager(p);

  if (const file_presence area_codes = examine_file("AREACODE.DAT"); area_codes != file_presence::present) {
    // Without the area-code list the caller can't be screened: at the
    // console the configuration dialogue writes the starting files
    // instead; a caller on a line is only told the door is not set up.
    if (!dialogue_at_console(p)) refuse_not_set_up(p, absence_text("AREACODE.DAT", area_codes));
    config_program(p, false);
    program_end(p);
  }

  use_panel_colour(p, p.cfg.title_colour);
  move_cursor(p.door, 2, 2);
  write_log_entry(p, "Velmoran Executed. (Version " + p.values.version_long + ")");
  show_line(p.door, "Velmoran Version " + p.values.version_short + " - Caller Screening Door");

  if (blank_number(p.caller.voice_number)) {
    p.cfg.check_voice_numbers = "N";
    p.caller.voice_number = p.run.placeholder_number;
  }
  if (blank_number(p.caller.data_number)) {
    p.cfg.check_data_numbers = "N";
    p.caller.data_number = p.run.placeholder_number;
  }

  p.run.full_name = caller_full_name(p.caller.first_name, p.caller.last_name);
  write_log_entry(p, "Processing User (Full Name): " + p.run.full_name);
  show_panel_cell(p, 6, 38, p.cfg.pass_colour, p.cfg.passed_word, true);

  if (is_database_header_name(p.run.full_name)) {
    p.run.disconnect = true;
    exit_path(p);
  }

  auto_pass_step(p);
  bad_number_step(p);
  lamer_step(p);
  node_lock_step(p);
  process_phone_numbers(p);
}

}  // namespace

std::string caller_full_name(const std::string& first_name, const std::string& last_name) {
  if (last_name.empty() || last_name == " ") return first_name;
  return first_name + " " + last_name;
}

bool is_database_header_name(std::string_view full_name) {
  return upper_case(trim_spaces(full_name)) == "USERINFO.DAT FILE 00000";
}

void start_check_run(program& p) {
  // What the screening compares (the lists, the numbers, the database) is
  // exactly what registration and the reports store, which keep no control
  // bytes: a TAB in a name or a DEL after a number must not make a caller
  // someone else.
  for (std::string* field : {&p.caller.first_name, &p.caller.last_name, &p.caller.alias, &p.caller.voice_number,
                             &p.caller.data_number})
    *field = without_control_bytes(*field);
  if (p.values.check_mode) show_check_screen(p);
  for (;;) {
    try {
      run_from_log(p);
    } catch (const check_run_restart&) {
      // The lists closed as they unwound; the log is opened afresh.
      close_activity_log(p);
    }
  }
}

void restart_check_run(program&) { throw check_run_restart{}; }

}  // namespace vel
