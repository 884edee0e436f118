// The program's colours on the caller's screen, and the status panel: the
// one table of the cells of the check screen that the check run writes
// into (each check's result, the title, the prompts), and the writing of a
// text at a cell.
#pragma once

#include <string_view>

#include "app/frame/program.h"

namespace vel {

// A cell of the caller's screen, row and column counted from 1.
struct screen_spot {
  int row = 0;
  int col = 0;
};

// What a cell of the panel holds.
enum class cell_use {
  mark,  // a check's result, beside its label on VELMORAN.ANS
  text,  // lines the program writes where the screen leaves whole rows free
};

// A cell of the panel, and the room VELMORAN.ANS leaves it: `cols` columns
// on each of `rows` rows from its spot.
struct panel_cell : screen_spot {
  int rows = 1;
  int cols = 0;
  cell_use use = cell_use::mark;

  // The spot just after `text` written from the cell's spot.
  constexpr screen_spot after(std::string_view text) const { return {row, col + static_cast<int>(text.size())}; }
};

// Every cell the check run writes into, by name. A mark's `cols` is the
// width of its widest text; the sample screen leaves 8 columns, for the
// passed and failed words ("Passed" and "Failed" in the fresh COLOURS.CFG;
// a sysop's own words fit in up to 8 letters, a longer one runs over what
// his screen has to its right) and the fixed marks "N/A...", "N/A", "Yes"
// and "No!", and 9 for "[Corrupt]". scripts/make-screens.py reads these
// rows, one a line in this form, to draw the sample VELMORAN.ANS and to
// check that it leaves every cell blank.
namespace panel {
//                                                 row  col   rows cols
inline constexpr panel_cell title                 {{2,  2},  1,  78, cell_use::text};  // the program's title
inline constexpr panel_cell phone_number_tests    {{6,  38}, 1,  8,  cell_use::mark};
inline constexpr panel_cell lamer_list_check      {{7,  38}, 1,  8,  cell_use::mark};
inline constexpr panel_cell on_lamer_list         {{7,  62}, 1,  8,  cell_use::mark};
inline constexpr panel_cell duplicate_check       {{8,  38}, 1,  8,  cell_use::mark};
inline constexpr panel_cell database_damaged      {{8,  46}, 1,  9,  cell_use::mark};  // "[Corrupt]"
inline constexpr panel_cell bad_numbers           {{8,  62}, 1,  8,  cell_use::mark};
inline constexpr panel_cell overall_result        {{9,  38}, 1,  8,  cell_use::mark};
inline constexpr panel_cell disconnected          {{9,  62}, 1,  8,  cell_use::mark};
inline constexpr panel_cell prompt_lines          {{11, 2},  10, 77, cell_use::text};  // prompts, answers, the closing line
inline constexpr panel_cell caller_message        {{15, 6},  6,  60, cell_use::text};  // a failed caller's message
}  // namespace panel

// Sets a colour pair of the settings (COLOURS.CFG).
void use_colour(program& p, const colour_pair& colour);

// Moves the caller's cursor to the spot.
void move_to(program& p, screen_spot at);
// Moves to the spot and shows the text in the current colour, with a line
// end when asked.
void show_panel_text(program& p, screen_spot at, std::string_view text, bool with_line_end);
// The same in the given colour.
void show_panel_cell(program& p, screen_spot at, const colour_pair& colour, std::string_view text,
                     bool with_line_end);

}  // namespace vel
