// AUTOPASS.CTL, NUMBERS.CTL and LAMERS.CTL. Lines are read whole, as DOS
// text; the first match ends a search.
#include "app/check/control_lists.h"

#include "app/check/lamer_password.h"
#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

// Searches the sysop's lists line by line and turns what is found into the step result that steers
// the check run. The name and number searches each pass their matching rule to one shared read
// loop. On go_on the run takes its next step, while passed and sent_away end it there. The steps
// rely on the full name and the placeholder numbers that the caller step has already set.
template <typename Match>
bool list_contains(const std::string& path, Match match, const read_options& options = {}) {
  dos_text_reader reader(path, options);
  while (!reader.at_end()) {
    if (match(reader.read_line_view())) return true;
  }
  return false;
}

}  // namespace

bool name_line_matches(std::string_view line, std::string_view alias, std::string_view full_name) {
  // Case is ignored but spacing is not: "john doe" matches the full name "JOHN DOE", while "john
  // doe" with a space after it does not.
  const std::string entry = upper_case(line);
  return entry == upper_case(alias) || entry == upper_case(full_name);
}

bool number_line_matches(std::string_view line, std::string_view voice_number, std::string_view data_number) {
  // Compared as text, not as digits: a line "555-1234" does not match a number held as "5551234".
  return line == voice_number || line == data_number;
}

bool name_list_contains(const std::string& path, std::string_view alias, std::string_view full_name,
                        const read_options& options) {
  // Capturing by reference is sound here, because the search finishes before list_contains
  // returns.
  return list_contains(
      path, [&](std::string_view line) { return name_line_matches(line, alias, full_name); }, options);
}

bool number_list_contains(const std::string& path, std::string_view voice_number, std::string_view data_number) {
  return list_contains(path,
                       [&](std::string_view line) { return number_line_matches(line, voice_number, data_number); });
}

step_result auto_pass_step(program& p) {
  // Without the list nobody is passed early, and the caller goes through the remaining checks.
  if (!file_present("AUTOPASS.CTL")) return step_end::go_on;
  const std::string path = dos_name("AUTOPASS.CTL");
  if (!name_list_contains(path, p.caller.alias, p.run.full_name)) return step_end::go_on;
  // Returning passed skips the lamer and duplicate steps, so their panel cells are filled in here.
  show_panel_cell(p, panel::lamer_list_check, p.cfg.pass_colour, p.cfg.passed_word, false);
  show_panel_text(p, panel::on_lamer_list, "No!", true);
  show_panel_text(p, panel::duplicate_check, p.cfg.passed_word, true);
  return step_end::passed;
}

step_result bad_number_step(program& p) {
  if (!file_present("NUMBERS.CTL")) {
    // A missing list is shown in the fail colour but does not count against the caller.
    show_panel_cell(p, panel::bad_numbers, p.cfg.fail_colour, "N/A...", true);
    return step_end::go_on;
  }
  const std::string path = dos_name("NUMBERS.CTL");
  write_log_entry(p, "Checking NUMBERS.CTL (Bad Number Listing)");
  if (!number_list_contains(path, p.caller.voice_number, p.caller.data_number)) {
    show_panel_cell(p, panel::bad_numbers, p.cfg.pass_colour, p.cfg.passed_word, true);
    return step_end::go_on;
  }
  show_panel_cell(p, panel::bad_numbers, p.cfg.fail_colour, p.cfg.failed_word, false);
  // A caller who gives a known fake number is treated as failed: the exit
  // path hangs up on him when hang_up_duplicates says so.
  return step_end::sent_away;
}

step_result lamer_step(program& p) {
  write_log_entry(p, "Checking Lamer File (LAMERS.CTL)");
  if (!file_present("LAMERS.CTL")) {
    show_panel_cell(p, panel::lamer_list_check, p.cfg.fail_colour, "N/A...", false);
    show_panel_text(p, panel::on_lamer_list, "N/A", true);
    return step_end::go_on;
  }
  const std::string path = dos_name("LAMERS.CTL");
  // Read under its shared lock: the lamer manager on another node may be
  // adding a name or rewriting the list at this moment.
  if (!name_list_contains(path, p.caller.alias, p.run.full_name, read_options{.shared_lock = true})) {
    show_panel_cell(p, panel::lamer_list_check, p.cfg.pass_colour, p.cfg.passed_word, false);
    show_panel_text(p, panel::on_lamer_list, "No!", true);
    return step_end::go_on;
  }
  write_log_entry(p, "User is in the LAMER.CTL Listing!");
  // The pass colour marks the check as carried out; the match itself shows as "Yes" in the fail
  // colour.
  show_panel_cell(p, panel::lamer_list_check, p.cfg.pass_colour, p.cfg.passed_word, false);
  use_colour(p, p.cfg.fail_colour);
  move_to(p, panel::on_lamer_list);
  write_log_entry(p, "Asking For Lamer Password.");
  show_text(p.door, "Yes");
  if (!lamer_password_dialogue(p)) return step_end::sent_away;
  // The right password does not pass the caller outright: the later steps still run. The flag
  // stays in p.run, and leaving_by hands it to the failure report and the exit path.
  p.run.lamer_pass = true;
  return step_end::go_on;
}

}  // namespace vel
