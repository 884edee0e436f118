// The program's colours and the status panel cells of the check screen.
#include "app/frame/status_panel.h"

namespace vel {

void use_colour(program& p, const colour_pair& colour) { set_colour(p.door, colour.fg, colour.bg); }

void show_panel_text(program& p, int row, int col, std::string_view text, bool with_line_end) {
  move_cursor(p.door, row, col);
  if (with_line_end)
    show_line(p.door, text);
  else
    show_text(p.door, text);
}

void show_panel_cell(program& p, int row, int col, const colour_pair& colour, std::string_view text, bool with_line_end) {
  use_colour(p, colour);
  show_panel_text(p, row, col, text, with_line_end);
}

}  // namespace vel
