// New-user registration: the new-user password dialogue when the sysop
// asks for one, then the record in USERINFO.DAT and the ALLUSERS.DAT entry.
#include "app/check/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/password_entry.h"
#include "app/check/status_panel.h"
#include "app/verdict/userdb.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

constexpr std::size_t max_password_keys = 36;

// True when the caller gave the new-user password. The typed text is
// never shown (each key shows the mask) and never logged.
bool new_user_password_given(program& p) {
  set_colour(p.door, p.cfg.prompt_colour.fg, p.cfg.prompt_colour.bg);
  move_cursor(p.door, 11, 2);
  show_text(p.door, "Enter New-User Password (NUP): ");
  write_log_entry(p, "Asking For New-User Password.");

  // The prompt is shown once; each wrong attempt erases what it masked.
  const std::string wanted = upper_case(p.cfg.new_user_password);
  long long attempts = 0;
  set_colour(p.door, p.cfg.password_colour.fg, p.cfg.password_colour.bg);
  for (;;) {
    masked_entry entry = read_masked_entry(p, max_password_keys);
    ++attempts;
    const std::size_t keys = entry.keys == 0 ? 1 : entry.keys;
    const bool correct = upper_case(entry.text) == wanted;
    entry.clear();
    if (correct) return true;
    write_log_entry(p, "Incorrect Password: ");
    if (password_attempts_exhausted(attempts, p.cfg.max_password_attempts)) return false;
    erase_left(p.door, static_cast<int>(keys));
  }
}

}  // namespace

void register_new_user(program& p) {
  write_log_entry(p, "New User - Adding User To The Database.");
  show_panel_cell(p, 8, 38, p.cfg.pass_colour, p.cfg.passed_word, true);
  if (p.cfg.new_user_password_required == "Y" && !new_user_password_given(p)) {
    p.run.disconnect = true;
    show_panel_cell(p, 9, 38, p.cfg.fail_colour, p.cfg.failed_word, false);
    write_log_entry(p, "Maximum Password Attempts Exceeded!");
    p.run.nup_failure = true;
    failure_report(p);
  }

  // Control bytes would split or forge a record; the record is on disk
  // before the caller is told he passed.
  const std::string first = without_control_bytes(p.caller.first_name);
  const std::string last = without_control_bytes(p.caller.last_name);
  append_lines(dos_name(userdb_file),
               user_record_lines(first, last, without_control_bytes(p.caller.voice_number),
                                 without_control_bytes(p.caller.data_number)),
               file_access::owner_only, true);
  append_lines(dos_name("ALLUSERS.DAT"), {first + " " + last, without_control_bytes(p.caller.alias), "RESERVED", "RESERVED"},
               file_access::owner_only);
  passed_path(p);
}

}  // namespace vel
