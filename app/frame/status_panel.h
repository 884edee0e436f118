// The program's colours on the caller's screen, and the status panel: the
// fixed cells of the check screen in which each check of the run shows its
// result.
#pragma once

#include <string_view>

#include "app/frame/program.h"

namespace vel {

// Sets a colour pair of the settings (COLOURS.CFG).
void use_colour(program& p, const colour_pair& colour);

// Moves to (row, col) and shows the text in the current colour, with a line
// end when asked.
void show_panel_text(program& p, int row, int col, std::string_view text, bool with_line_end);
// The same in the given colour.
void show_panel_cell(program& p, int row, int col, const colour_pair& colour, std::string_view text,
                     bool with_line_end);

}  // namespace vel
