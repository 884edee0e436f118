// Phone processing and the user database decision: the numbers normalised
// and tested, then USERINFO.DAT scanned for the caller's numbers and name
// and the scan judged. All of it runs with the node lock held; each way on
// lets it go before the caller is shown what was found.
#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/status_panel.h"
#include "app/verdict/phone.h"
#include "app/verdict/userdb.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

scan_query query_for(const program& p) {
  return {p.caller.voice_number, p.caller.data_number, p.run.full_name, p.run.checks.voice, p.run.checks.data};
}

// The verdict on where the scan ended, as the step's result. The lock goes
// before the caller is shown anything; a duplicate keeps it for his
// report.
step_result judged(program& p, const scan_result& scan) {
  switch (judge_scan(scan, p.run.full_name, p.caller.last_name, p.cfg.allow_same_surname_duplicates)) {
    case database_verdict::new_user: return step_end::go_on;
    case database_verdict::same_caller:
      release_own_node_lock(p);
      show_panel_cell(p, panel::duplicate_check, p.cfg.pass_colour, p.cfg.passed_word, true);
      return step_end::passed;
    case database_verdict::duplicate: {
      failure why = failure_for(failure_reason::duplicate);
      why.matched_record_name = scan.record_name;
      why.duplicate_kind = scan.duplicate_kind;
      return {step_end::failed, std::move(why)};
    }
    case database_verdict::damaged: break;
  }
  // The file is left alone.
  release_own_node_lock(p);
  return step_end::database_damaged;
}

}  // namespace

database_verdict judge_scan(const scan_result& scan, std::string_view full_name, std::string_view last_name,
                            std::string_view allow_same_surname) {
  switch (scan.end) {
    case scan_end::damaged: return database_verdict::damaged;
    case scan_end::new_user: return database_verdict::new_user;
    case scan_end::matched: break;
  }
  const bool same_caller = scan.record_name == full_name ||
                           (allow_same_surname == "Y" && upper_case(scan.last_name) == upper_case(last_name));
  return same_caller ? database_verdict::same_caller : database_verdict::duplicate;
}

step_result phone_number_step(program& p) {
  const number_switches& checks = p.run.checks;
  const bool any_checked = checks.voice != "N" || checks.data != "N";
  if (any_checked && !file_present("AREACODE.DAT")) {
    // The list went after the run's start: the run goes again, and its
    // opening deals with a missing list.
    release_own_node_lock(p);
    return step_end::run_again;
  }
  write_log_entry(p, "Processing Phone Numbers.");
  // Read once for both numbers. A list that goes in the moment after it
  // was found cannot be read: a set-up error, as for any file the run
  // needs.
  const std::vector<std::string> area_codes =
      any_checked ? read_dos_lines(dos_name("AREACODE.DAT")) : std::vector<std::string>{};
  const processed_numbers done =
      process_numbers({p.caller.voice_number, p.caller.data_number}, checks, area_codes, p.cfg);
  p.caller.voice_number = done.numbers.voice;
  p.caller.data_number = done.numbers.data;
  if (!done.failures.empty()) return {step_end::failed, failure_for(done.failures)};
  return step_end::go_on;
}

step_result duplicate_step(program& p) {
  const std::string path = user_database_with_header();
  dos_text_reader reader(open_examined_file(path), path, read_options{}.byte_limit);
  write_log_entry(p, "Checking For Duplicate Phone Numbers.");
  if (p.run.checks.voice == "N" && p.run.checks.data == "N") return step_end::passed;
  const scan_result scan = scan_user_database(reader, query_for(p), p.run.database_read);
  reader.close();
  return judged(p, scan);
}

step_result second_look_step(program& p) {
  // The file only grows: read again from the start, it shows whatever
  // other nodes stored while this caller typed, and is judged as before.
  const scan_result scan = scan_user_database(user_database_with_header(), query_for(p), p.run.database_read);
  const step_result result = judged(p, scan);
  if (result.end == step_end::go_on) store_new_user(p);
  return result;
}

}  // namespace vel
