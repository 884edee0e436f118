// Phone processing and the user database decision: the numbers normalised
// and tested, then USERINFO.DAT scanned for the caller's numbers and name.
// All of it runs with the node lock held; each way on lets it go before the
// caller is shown the outcome.
#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/status_panel.h"
#include "app/verdict/phone.h"
#include "app/verdict/userdb.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

bool any_phone_failure(const check_run_values& run) {
  return run.fake_voice || run.fake_data || run.short_voice || run.short_data || run.long_voice || run.long_data;
}

scan_query query_for(const program& p) {
  return {p.caller.voice_number, p.caller.data_number, p.run.full_name, p.cfg.check_voice_numbers,
          p.cfg.check_data_numbers};
}

// Where the scan ended: a new user goes on; a matched record is the caller
// himself (or, when the sysop allows it, one of his family) or a
// duplicate.
step_result judge(program& p, const scan_result& result) {
  p.run.matched_record_name = result.record_name;
  switch (result.end) {
    case scan_end::damaged: {
      // The file ended inside a record: marked on the panel, the caller
      // goes back to the BBS neither passed nor failed, and the file is
      // left alone. He was not screened: the log, the exit status and the
      // sysop's stderr say so.
      release_own_node_lock(p);
      write_log_entry(p, "User Database Damaged - Caller Returned Unscreened.");
      p.door.outcome = exit_status::unscreened;
      p.sysop_texts.push_back(full_path(dos_name(userdb_file)) +
                              " ends inside a record: callers are returned unscreened until it is mended");
      use_colour(p, p.cfg.prompt_colour);
      move_cursor(p.door, 8, 46);
      show_text(p.door, "[");
      use_colour(p, p.cfg.fail_colour);
      show_text(p.door, "Corrupt");
      use_colour(p, p.cfg.prompt_colour);
      show_line(p.door, "]");
      p.run.disconnect = false;
      return step_result::leave;
    }
    case scan_end::new_user: return step_result::go_on;
    case scan_end::matched: break;
  }
  p.run.duplicate_kind = static_cast<duplicate_match>(result.duplicate_kind);
  const bool same_caller = result.record_name == p.run.full_name ||
                           (p.cfg.allow_same_surname_duplicates == "Y" &&
                            upper_case(result.last_name) == upper_case(p.caller.last_name));
  if (same_caller) {
    release_own_node_lock(p);
    show_panel_cell(p, 8, 38, p.cfg.pass_colour, p.cfg.passed_word, true);
    return step_result::passed;
  }
  p.run.duplicate_failure = true;
  return step_result::failed;
}

}  // namespace

step_result phone_number_step(program& p) {
  const bool voice = p.cfg.check_voice_numbers != "N";
  const bool data = p.cfg.check_data_numbers != "N";
  if ((voice || data) && !file_present(dos_name("AREACODE.DAT"))) {
    // The list went after the run's start. Without it the numbers would
    // wait on the configuration dialogue with the lock held: the run goes
    // again instead, where a missing list is dealt with.
    release_own_node_lock(p);
    return step_result::run_again;
  }
  write_log_entry(p, "Processing Phone Numbers.");
  if (voice) {
    std::string work = normalise_number(p, p.caller.voice_number);
    test_voice_number(p, work);
    p.caller.voice_number = work;
  }
  if (data) {
    std::string work = normalise_number(p, p.caller.data_number);
    test_data_number(p, work);
    p.caller.data_number = work;
  }
  return any_phone_failure(p.run) ? step_result::failed : step_result::go_on;
}

step_result duplicate_step(program& p) {
  dos_text_reader reader(user_database_with_header());
  write_log_entry(p, "Checking For Duplicate Phone Numbers.");
  if (p.cfg.check_voice_numbers == "N" && p.cfg.check_data_numbers == "N") return step_result::passed;
  const scan_result result = scan_user_database(reader, query_for(p));
  reader.close();
  return judge(p, result);
}

step_result second_look_step(program& p) {
  // The file only grows: read again from the start, it shows whatever
  // other nodes stored while this caller typed, and is judged as before.
  const step_result result = judge(p, scan_user_database(user_database_with_header(), query_for(p)));
  if (result == step_result::go_on) store_new_user(p);
  return result;
}

}  // namespace vel
