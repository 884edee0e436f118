// The program's colours and the writing of texts at the status panel's
// cells.
#include "app/frame/status_panel.h"

namespace vel {

void use_colour(program& p, const colour_pair& colour) { set_colour(p.door, colour.fg, colour.bg); }

void move_to(program& p, screen_spot at) { move_cursor(p.door, at.row, at.col); }

void show_panel_text(program& p, screen_spot at, std::string_view text, bool with_line_end) {
  move_to(p, at);
  if (with_line_end)
    show_line(p.door, text);
  else
    show_text(p.door, text);
}

void show_panel_cell(program& p, screen_spot at, const colour_pair& colour, std::string_view text,
                     bool with_line_end) {
  use_colour(p, colour);
  show_panel_text(p, at, text, with_line_end);
}

}  // namespace vel
