// New-user registration: the new-user password dialogue when the sysop
// asks for one, then the record in USERINFO.DAT and the ALLUSERS.DAT entry.
#include "app/check/activity_log.h"
#include "app/frame/frame_services.h"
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

  // Attempts are counted against the limit only when it is a whole
  // positive number; otherwise they are unlimited.
  const double limit = leading_number(p.cfg.max_password_attempts);
  const bool limited = limit > 0 && leading_number_is_whole(p.cfg.max_password_attempts);
  const std::string wanted = upper_case(p.cfg.new_user_password);

  long long attempts = 0;
  std::size_t keys = 0;
  std::string entry;
  set_colour(p.door, p.cfg.password_colour.fg, p.cfg.password_colour.bg);
  for (;;) {
    poll_call(p.door);
    std::string key = read_key(p.door);
    if (key.empty()) {
      idle_wait(p.door);
      continue;
    }
    if (key == "\r") {
      ++attempts;
      if (keys == 0) keys = 1;
      if (upper_case(entry) == wanted) return true;
      write_log_entry(p, "Incorrect Password: ");
      entry.clear();
      if (limited && static_cast<double>(attempts) == limit) return false;
      erase_left(p.door, static_cast<int>(keys));
      keys = 0;
    } else if (key == "\b") {
      if (keys == 0) continue;
      entry.pop_back();
      --keys;
      erase_left(p.door, 1);
    } else if (keys < max_password_keys) {
      entry += key;
      ++keys;
      show_text(p.door, p.cfg.password_mask_char);
    }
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
               true);
  append_lines(dos_name("ALLUSERS.DAT"), {first + " " + last, without_control_bytes(p.caller.alias), "RESERVED", "RESERVED"});
  passed_path(p);
}

}  // namespace vel
