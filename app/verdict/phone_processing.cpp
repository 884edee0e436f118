// Phone processing and the user database decision: the numbers normalised
// and tested, then USERINFO.DAT scanned for the caller's numbers and name.
// All of it runs with the node lock held; each way on lets it go before the
// caller is shown the outcome.
#include "app/check/check_run.h"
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

[[noreturn]] void returning_user(program& p) {
  release_own_node_lock(p);
  show_panel_cell(p, 8, 38, p.cfg.pass_colour, p.cfg.passed_word, true);
  passed_path(p);
}

// The file ended inside a record: marked on the panel, the caller goes
// back to the BBS neither passed nor failed, and the file is left alone.
[[noreturn]] void damaged_database(program& p) {
  release_own_node_lock(p);
  set_colour(p.door, p.cfg.prompt_colour.fg, p.cfg.prompt_colour.bg);
  move_cursor(p.door, 8, 46);
  show_text(p.door, "[");
  set_colour(p.door, p.cfg.fail_colour.fg, p.cfg.fail_colour.bg);
  show_text(p.door, "Corrupt");
  set_colour(p.door, p.cfg.prompt_colour.fg, p.cfg.prompt_colour.bg);
  show_line(p.door, "]");
  p.run.disconnect = false;
  exit_path(p);
}

// USERINFO.DAT, created with its header when it is missing or empty.
std::string user_database() {
  if (!file_present(dos_name(userdb_file)))
    create_text_file(userdb_file, dos_text(userdb_header_lines()), file_access::owner_only, true);
  return dos_name(userdb_file);
}

scan_query query_for(const program& p) {
  return {p.caller.voice_number, p.caller.data_number, p.run.full_name, p.cfg.check_voice_numbers,
          p.cfg.check_data_numbers};
}

// The decision on where the scan ended. A scan that found nobody leads to
// registration, or, once the new-user password has been given, straight
// to the record.
[[noreturn]] void decide(program& p, const scan_result& result, bool password_given) {
  p.run.matched_record_name = result.record_name;
  switch (result.end) {
    case scan_end::damaged: damaged_database(p);
    case scan_end::new_user:
      if (!password_given) register_new_user(p);
      store_new_user(p);
      passed_path(p);
    case scan_end::matched: break;
  }
  p.run.duplicate_kind = result.duplicate_kind;
  if (result.record_name == p.run.full_name) returning_user(p);
  if (p.cfg.allow_same_surname_duplicates == "Y" && upper_case(result.last_name) == upper_case(p.caller.last_name))
    returning_user(p);
  p.run.duplicate_failure = true;
  failure_report(p);
}

}  // namespace

void process_phone_numbers(program& p) {
  const bool voice = p.cfg.check_voice_numbers != "N";
  const bool data = p.cfg.check_data_numbers != "N";
  if ((voice || data) && !file_present(dos_name("AREACODE.DAT"))) {
    // The list went after the run's start. Without it the numbers would
    // wait on the configuration dialogue with the lock held: the run
    // starts again instead, where a missing list is dealt with.
    release_own_node_lock(p);
    restart_check_run(p);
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
  if (any_phone_failure(p.run)) failure_report(p);

  dos_text_reader reader(user_database());
  write_log_entry(p, "Checking For Duplicate Phone Numbers.");
  if (!voice && !data) {
    reader.close();
    passed_path(p);
  }
  const scan_result result = scan_user_database(reader, query_for(p));
  reader.close();
  decide(p, result, false);
}

void register_after_password(program& p) {
  take_node_lock_again(p);
  // The file only grows: read again from the start, it shows whatever
  // other nodes stored while this caller typed, and is judged as before.
  decide(p, scan_user_database(user_database(), query_for(p)), true);
}

}  // namespace vel
