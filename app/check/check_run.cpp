// The check run: the fixed order of the checks for one caller, from the
// opening of the log to the user database, and the driver that runs them.
// Each step shows and logs its own part and returns what it found; only
// the driver decides from that how the run ends, and so the exit status.
#include "app/check/check_run.h"

#include <string_view>

#include "app/check/control_lists.h"
#include "app/config/config_program.h"
#include "app/frame/activity_log.h"
#include "app/frame/check_step.h"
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
    remember_directory_names(false);  // the dialogue waits for the sysop
    config_program(p);
    return step_end::configured;
  }
  use_colour(p, p.cfg.title_colour);
  move_to(p, panel::title);
  write_log_entry(p, "Velmoran Executed. (Version " + p.values.version_long + ")");
  show_line(p.door, "Velmoran Version " + p.values.version_short + " - Caller Screening Door");
  return step_end::go_on;
}

// A blank number is not checked and carries the placeholder; a caller
// whose name is the database header's is sent away.
step_result caller_step(program& p) {
  if (blank_number(p.caller.voice_number)) {
    p.run.checks.voice = "N";
    p.caller.voice_number = p.run.placeholder_number;
  }
  if (blank_number(p.caller.data_number)) {
    p.run.checks.data = "N";
    p.caller.data_number = p.run.placeholder_number;
  }
  p.run.full_name = record_name(p.caller.first_name, p.caller.last_name);
  write_log_entry(p, "Processing User (Full Name): " + p.run.full_name);
  show_panel_cell(p, panel::phone_number_tests, p.cfg.pass_colour, p.cfg.passed_word, true);
  if (is_database_header_name(p.run.full_name)) return step_end::sent_away;
  return step_end::go_on;
}

step_result node_lock_step(program& p) {
  if (!take_run_node_lock(p)) return step_end::lock_busy;
  return step_end::go_on;
}

struct check_step {
  std::string_view name;  // as the trace names it
  step_result (*run)(program&);
};

// The order of the checks. A caller who comes through every one of them
// has passed.
constexpr check_step check_steps[] = {
    {"opening", opening_step},
    {"caller", caller_step},
    {"auto-pass list", auto_pass_step},
    {"bad-number list", bad_number_step},
    {"lamer list", lamer_step},
    {"node lock", node_lock_step},
    {"phone numbers", phone_number_step},
    {"duplicates", duplicate_step},
    {"new user", new_user_step},
    {"new-user password", new_user_password_step},
    {"second look", second_look_step},
};

std::string_view step_end_name(step_end end) {
  switch (end) {
    case step_end::go_on: return "go on";
    case step_end::passed: return "passed";
    case step_end::failed: return "failed";
    case step_end::sent_away: return "sent away";
    case step_end::database_damaged: return "database damaged";
    case step_end::lock_busy: return "node lock busy";
    case step_end::lock_stayed_busy: return "node lock stayed busy";
    case step_end::run_again: return "run again";
    case step_end::configured: return "configured";
  }
  return "?";
}

step_result run_steps(program& p) {
  for (const check_step& step : check_steps) {
    step_result result = step.run(p);
    trace(trace_topic::step, step.name, ": ", step_end_name(result.end));
    if (result.end != step_end::go_on) return result;
  }
  return step_end::passed;
}

// The ways a check run ends.
enum class run_ending {
  passed,
  failed,
  failed_unreported,  // failed, and the node lock stayed busy for his report
  sent_away,
  database_damaged,
  lock_stayed_busy,
  configured,
};

// What each ending does to the caller and tells the BBS. The exit status
// is 0 unless the row says unscreened (3); the door layer makes it 2 once
// the call is over (hung up, carrier lost), and a set-up fault told on the
// way makes it 1 unless the call is over.
struct ending {
  run_ending end;
  std::string_view name;       // as the trace names it
  bool sends_away;             // the exit path disconnects him: hung up when hang_up_duplicates is Y
  bool unscreened;             // returned to the BBS unscreened
  std::string_view log_entry;  // the ending's own entry, written first ("" for none)
  bool exit_path;              // through the exit path; otherwise straight to the program end
};

constexpr ending endings[] = {
    // ending                        name                  sends away  unscreened  log entry  exit path
    {run_ending::passed,             "passed",             false,      false,      "",        true},
    {run_ending::failed,             "failed",             true,       false,      "",        true},
    {run_ending::failed_unreported,  "failed, unreported", true,       false,      "Node Lock Busy - Failure Report Not Written.", true},
    {run_ending::sent_away,          "sent away",          true,       false,      "",        true},
    {run_ending::database_damaged,   "database damaged",   false,      true,       "User Database Damaged - Caller Returned Unscreened.", true},
    {run_ending::lock_stayed_busy,   "node lock stayed busy", false,   true,       "Node Lock Busy - Caller Returned Unscreened.", false},
    {run_ending::configured,         "configured",         false,      false,      "",        false},
};

const ending& row_of(run_ending end) {
  for (const ending& row : endings)
    if (row.end == end) return row;
  return endings[0];  // every ending has its row
}

leaving leaving_by(const program& p, const ending& row) { return {row.sends_away, p.run.lamer_pass}; }

// USERINFO.DAT ends inside a record: marked on the panel, and the sysop is
// told the file to mend.
void tell_database_damaged(program& p) {
  p.sysop_texts.push_back(full_path(dos_name(userdb_file)) +
                          " ends inside a record: callers are returned unscreened until it is mended");
  show_panel_cell(p, panel::database_damaged, p.cfg.prompt_colour, "[", false);
  use_colour(p, p.cfg.fail_colour);
  show_text(p.door, "Corrupt");
  use_colour(p, p.cfg.prompt_colour);
  show_line(p.door, "]");
}

// The ending's own part: its log entry, its status, and the passed path,
// the failure report or the mark of a damaged database. The ending
// reached: the failure report can find the node lock busy, and a caller
// who is to be hung up is hung up unreported, any other goes back
// unscreened.
run_ending carry_out(program& p, run_ending end, const failure& why) {
  for (;;) {
    const ending& row = row_of(end);
    trace(trace_topic::step, "ending: ", row.name, row.sends_away ? ", sent away" : "",
          row.unscreened ? ", returned unscreened" : "");
    if (!row.log_entry.empty()) write_log_entry(p, std::string(row.log_entry));
    if (row.unscreened) p.door.outcome = exit_status::unscreened;
    switch (end) {
      case run_ending::passed: passed_path(p); return end;
      case run_ending::failed: {
        const leaving how = leaving_by(p, row);
        if (failure_report(p, why, how)) return end;
        end = hangs_up(how, p.cfg.hang_up_duplicates) ? run_ending::failed_unreported : run_ending::lock_stayed_busy;
        continue;
      }
      case run_ending::database_damaged: tell_database_damaged(p); return end;
      case run_ending::failed_unreported:
      case run_ending::sent_away:
      case run_ending::lock_stayed_busy:
      case run_ending::configured: return end;
    }
  }
}

// The run's end. How it leaves the caller is settled before any file of
// the ending is written: a report file the door cannot write is told as a
// set-up fault, and he still leaves as decided (hung up when the settings
// say so).
[[noreturn]] void end_run(program& p, run_ending end, const failure& why = {}) {
  try {
    end = carry_out(p, end, why);
  } catch (const run_time_error& error) {
    trace(trace_topic::step, "set-up fault in the ending: ", error.what());
    note_run_time_error(p, error);
  }
  const ending& row = row_of(end);
  if (row.exit_path) exit_path(p, leaving_by(p, row));
  program_end(p);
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
  p.run.checks = {p.cfg.check_voice_numbers, p.cfg.check_data_numbers};
  show_check_screen(p);
  int lock_waits = 0;
  for (bool again = false;; again = true) {
    // A run made again after a wait sees the directory as it is now.
    if (again) remember_directory_names(true);
    const step_result result = run_steps(p);
    switch (result.end) {
      case step_end::lock_busy:
        if (wait_for_node_lock(p, lock_waits)) {
          trace(trace_topic::step, "node lock waited for (", lock_waits, "): the run again");
          continue;
        }
        end_run(p, run_ending::lock_stayed_busy);
      case step_end::run_again: continue;
      case step_end::go_on:  // the steps never end on it: a caller through all of them passed
      case step_end::passed: end_run(p, run_ending::passed);
      case step_end::failed: end_run(p, run_ending::failed, result.why);
      case step_end::sent_away: end_run(p, run_ending::sent_away);
      case step_end::database_damaged: end_run(p, run_ending::database_damaged);
      case step_end::lock_stayed_busy: end_run(p, run_ending::lock_stayed_busy);
      case step_end::configured: end_run(p, run_ending::configured);
    }
  }
}

}  // namespace vel
