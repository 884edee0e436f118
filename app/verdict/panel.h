// Writing a result into a cell of the check screen's status panel.
#pragma once

#include <string_view>

#include "app/frame/program.h"

namespace vel {

inline void show_cell(program& p, int row, int col, const colour_pair& colour, std::string_view text,
                      bool with_line_end) {
  set_colour(p.door, colour.fg, colour.bg);
  move_cursor(p.door, row, col);
  if (with_line_end) show_line(p.door, text);
  else show_text(p.door, text);
}

// The caller full name, built from the caller details when the run has
// not built it.
inline const std::string& reported_full_name(program& p) {
  if (p.run.full_name.empty()) {
    p.run.full_name = p.caller.first_name;
    if (!p.caller.last_name.empty() && p.caller.last_name != " ") p.run.full_name += " " + p.caller.last_name;
  }
  return p.run.full_name;
}

}  // namespace vel
