// The lamer listing: LAMER.ANS, then the names a page at a time under the
// header, with the More(Y/n) prompt between pages.
#include "app/frame/frame_services.h"
#include "app/frame/status_panel.h"
#include "app/lamers/lamer_screens.h"

namespace vel {

namespace {

constexpr int last_list_row = 23;
const std::string blank_row(76, ' ');

// True to go on with the next page.
bool more_prompt(program& p) {
  use_colour(p, p.cfg.more_prompt_colour);
  show_text(p.door, "More(Y/n): ");
  for (;;) {
    std::string key = wait_for_any_key(p);
    if (key == "Y" || key == "\r") return true;
    if (key == "N") return false;
  }
}

// Blanks the rows from the header's last one to the caller's screen length
// and leaves the cursor at the start of that row. The row is the setting's
// own number, whatever it is: from 0 or below the area starts above the
// screen's first row, beyond the screen length nothing is blanked.
void clear_listing_area(program& p, int header_row) {
  const long long screen_length = leading_number_rounded(p.caller.screen_length);
  move_cursor(p.door, header_row, 1);
  for (long long row = header_row; row <= screen_length; ++row) {
    if (row == screen_length)
      show_text(p.door, blank_row);
    else
      show_line(p.door, blank_row);
  }
  move_cursor(p.door, header_row, 1);
}

void press_any_key(program& p) {
  use_colour(p, p.cfg.lamer_pause_colour);
  show_line(p.door, "Press Any Key To Continue..");
  wait_for_any_key(p);
}

}  // namespace

void show_lamer_listing(program& p) {
  list_screen_file(p, "LAMER.ANS");
  // Hand-edited, the setting may hold any number, and each keeps its
  // meaning: 0 or less counts the first page from above the screen's top
  // row, 23 or more a More prompt before every name. The rows are counted
  // in 64 bits from a 32-bit start, so no count can overflow.
  const int header_lines = leading_number_rounded(p.cfg.lamer_list_header_lines);
  long long row = header_lines;
  if (!file_present("LAMERS.CTL")) {
    use_colour(p, p.cfg.lamer_list_colour);
    show_line(p.door, "No Lamers Found..");
    show_line(p.door, "");
    press_any_key(p);
    return;
  }
  // Locked shared only while each block is read, never while the caller
  // sits at the More prompt: another node's change is never seen half done.
  dos_text_reader list(dos_name("LAMERS.CTL"), read_options{.shared_lock = true});
  use_colour(p, p.cfg.lamer_list_colour);
  while (!list.at_end()) {
    std::string name = list.read_line();
    if (name.empty() || name == " ") continue;
    if (row >= last_list_row) {
      if (!more_prompt(p)) return;
      clear_listing_area(p, header_lines);
      use_colour(p, p.cfg.lamer_list_colour);
      row = header_lines;
    }
    show_line(p.door, capitalise_name(name));
    ++row;
  }
  list.close();
  show_line(p.door, "");
  press_any_key(p);
}

}  // namespace vel
