// Adding and removing lamers, each behind its own password: the password
// dialogue at the password cell, the name field, the append to LAMERS.CTL
// and the rewrite through LAMERS.NEW.
#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/password_entry.h"
#include "app/frame/status_panel.h"
#include "app/lamers/lamer_list_file.h"
#include "app/lamers/lamer_screens.h"

namespace vel {

namespace {

constexpr int password_row = 12;
constexpr int password_col = 40;
constexpr int name_row = 15;
constexpr int name_col = 40;
constexpr std::size_t max_password_keys = 36;
constexpr int max_name_chars = 38;

// True once the password is given; false when the attempts are used up.
// The attempts count on until the menu is shown again.
bool password_dialogue(program& p, lamer_session& session, const std::string& required) {
  const password_prompt prompt{
      .wanted = required,
      .max_keys = max_password_keys,
      .before_attempt =
          [&] {
            write_log_entry(p, "Asking For Password.");
            move_cursor(p.door, password_row, password_col);
            use_colour(p, p.cfg.lamer_prompt_colour);
          },
  };
  return password_dialogue(p, prompt, session.attempts);
}

// The name field under the password cell; "" when the caller gave no name.
// Control bytes are dropped: the name becomes a line of the list and of
// the log.
std::string read_lamer_name(program& p) {
  move_cursor(p.door, password_row, password_col);
  use_colour(p, p.cfg.lamer_prompt_colour);
  show_line(p.door, "Password Correct - Enter Name Below.");
  move_cursor(p.door, name_row, name_col);
  std::string typed;
  input_field(p.door, "", typed, p.cfg.lamer_field_colour.fg, p.cfg.lamer_field_colour.bg, max_name_chars);
  std::string name = without_control_bytes(typed);
  if (name == " ") name.clear();
  return name;
}

}  // namespace

void add_a_lamer(program& p, lamer_session& session) {
  list_screen_file(p, "ADD.ANS");
  if (!password_dialogue(p, session, p.cfg.add_lamer_password)) return;
  std::string name = read_lamer_name(p);
  if (name.empty()) return;
  append_lines(dos_name("LAMERS.CTL"), {upper_case(name)}, file_access::everyone);
  write_log_entry(p, "User Added " + capitalised(name) + " To The Lamer Listing");
}

void remove_a_lamer(program& p, lamer_session& session) {
  list_screen_file(p, "REMOVE.ANS");
  if (!password_dialogue(p, session, p.cfg.remove_lamer_password)) return;
  std::string name = read_lamer_name(p);
  if (name.empty()) return;
  write_log_entry(p, "User Has Removed " + capitalised(name) + " From The Lamer List");
  remove_from_lamer_list(dos_name("LAMERS.CTL"), "LAMERS.NEW", name);
}

}  // namespace vel
