// LAMER mode: the title screen, the menu and its keys, the help screen and
// the wait for any key.
#include "app/lamers/lamer_manager.h"

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/lamers/lamer_screens.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

enum class menu_choice { add, remove, listing, help, leave };

void draw_menu(program& p, lamer_session& session) {
  clear_screen(p.door);
  list_screen_file(p, "MAIN.ANS");
  move_cursor(p.door, 2, 26);
  use_colour(p, p.cfg.lamer_title_colour);
  show_text(p.door, "Velmoran " + p.values.version_long);
  session.attempts = 0;
}

// Keys other than the menu's are passed over without redrawing.
menu_choice read_menu_key(program& p) {
  for (;;) {
    std::string key = upper_case(read_key(p.door));
    if (key == "1") return menu_choice::add;
    if (key == "2") return menu_choice::remove;
    if (key == "3") return menu_choice::listing;
    if (key == "4") return menu_choice::help;
    if (key == "5" || key == "Q") return menu_choice::leave;
    poll_call(p.door);
    if (key.empty()) idle_wait(p.door);
  }
}

// The next key from either side. The call is supervised while it waits, so
// the sysop's Alt keys act at once here too instead of after the next key.
std::string next_key(program& p) {
  for (;;) {
    std::string key = read_key(p.door);
    if (!key.empty()) return key;
    poll_call(p.door);
    idle_wait(p.door);
  }
}

}  // namespace

std::string wait_for_any_key(program& p) {
  std::string key = upper_case(next_key(p));
  poll_call(p.door);
  return key;
}

void show_lamer_help(program& p) {
  list_screen_file(p, "HELP.ANS");
  wait_for_any_key(p);
}

void lamer_manager(program& p) {
  write_log_entry(p, "Velmoran Lamer Killer Executed.");
  write_log_entry(p, "User Online (Full Name): " + p.record.user_name);
  clear_screen(p.door);
  list_screen_file(p, "TITLE.ANS");
  next_key(p);

  lamer_session session;
  for (;;) {
    draw_menu(p, session);
    switch (read_menu_key(p)) {
      case menu_choice::add:
        write_log_entry(p, "Add-A-Lamer Menu Entered");
        add_a_lamer(p, session);
        break;
      case menu_choice::remove:
        write_log_entry(p, "Remove A Lamer Menu Entered");
        remove_a_lamer(p, session);
        break;
      case menu_choice::listing:
        write_log_entry(p, "User Viewed The Lamer Listing");
        show_lamer_listing(p);
        break;
      case menu_choice::help:
        write_log_entry(p, "User Viewed The Help File");
        show_lamer_help(p);
        break;
      case menu_choice::leave:
        write_log_entry(p, "Velmoran Exited..");
        program_end(p);
    }
  }
}

}  // namespace vel
