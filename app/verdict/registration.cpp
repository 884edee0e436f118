// New-user registration: the new-user password dialogue when the sysop
// asks for one (without the node lock), and the record in USERINFO.DAT
// and the ALLUSERS.DAT entry.
#include <utility>

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/password_entry.h"
#include "app/frame/status_panel.h"
#include "app/verdict/userdb.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

// True when the caller gave the new-user password. The prompt is shown
// once; each wrong attempt erases what it masked.
bool new_user_password_given(program& p) {
  show_panel_cell(p, panel::prompt_lines, p.cfg.prompt_colour, "Enter New-User Password (NUP): ", false);
  write_log_entry(p, "Asking For New-User Password.");
  use_colour(p, p.cfg.password_colour);
  const password_prompt prompt{.wanted = p.cfg.new_user_password, .max_keys = 36, .log_limit = false};
  int attempts = 0;
  return password_dialogue(p, prompt, attempts);
}

}  // namespace

step_result new_user_step(program& p) {
  write_log_entry(p, "New User - Adding User To The Database.");
  if (p.cfg.new_user_password_required != "Y") {
    store_new_user(p);
    release_own_node_lock(p);
    show_panel_cell(p, panel::duplicate_check, p.cfg.pass_colour, p.cfg.passed_word, true);
    return step_end::passed;
  }
  // The caller may take his time over the password: no other node waits
  // on him meanwhile.
  release_own_node_lock(p);
  show_panel_cell(p, panel::duplicate_check, p.cfg.pass_colour, p.cfg.passed_word, true);
  return step_end::go_on;
}

step_result new_user_password_step(program& p) {
  if (!new_user_password_given(p)) {
    show_panel_cell(p, panel::overall_result, p.cfg.fail_colour, p.cfg.failed_word, false);
    write_log_entry(p, "Maximum Password Attempts Exceeded!");
    return {step_end::failed, failure_for(failure_reason::new_user_password)};
  }
  if (!take_node_lock_again(p)) return step_end::lock_stayed_busy;
  return step_end::go_on;
}

void store_new_user(program& p) {
  // The record is on disk before the caller is told he passed. The fields
  // hold no control bytes (they were taken out at the start of the run), so
  // a record is always four whole lines.
  const caller_details& c = p.caller;
  // The scan has just read the file to where its readers stop, under the
  // node lock still held: only what lies past that is looked through.
  const unmarked_extent read = std::exchange(p.run.database_read, {});
  append_text(dos_name(userdb_file),
              dos_text(user_record_lines(c.first_name, c.last_name, c.voice_number, c.data_number)),
              file_access::owner_only, true, read);
  // The record stays: the caller is registered, and the sysop is told so
  // beside the reason the list lacks him.
  try {
    append_lines(dos_name("ALLUSERS.DAT"), {c.first_name + " " + c.last_name, c.alias, "RESERVED", "RESERVED"},
                 file_access::owner_only);
  } catch (const run_time_error& error) {
    throw run_time_error(std::string(error.what()) + " (the caller is registered in USERINFO.DAT all the same)");
  }
}

}  // namespace vel
