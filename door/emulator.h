// The local screen: an 80 x 25 grid of (character, attribute) cells and the
// emulator that interprets the caller's ANSI (ANSI.SYS conventions) and
// AVATAR byte stream into its caller window, rows 1-23. Rows 24-25 belong
// to the status rows and are written only through write_cells.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "door/screen_cells.h"

namespace vel {

// The parser's states, one per kind of byte it waits for.
enum class parser_state : std::uint8_t {
  normal,            // text and control bytes
  after_escape,      // ESC seen
  control_sequence,  // ESC [ and its parameters so far
  music_introducer,  // ESC [ M: an F starts ANSI music
  music_notes,       // ANSI music up to ^N
  avatar_command,    // ^V: the command byte
  avatar_data,       // the data bytes of an AVATAR command
  repeat_char,       // ^Y: the character and its count
};

struct local_screen {
  cell_grid cells{};
  // Cursor, 1-based, always inside the window.
  int row = 1, col = 1;
  int saved_row = 1, saved_col = 1;
  std::uint8_t attribute = 7;
  // Window (caller area).
  int left = 1, top = 1, right = 80, bottom = 23;
  bool avatar_enabled = true;
  bool monochrome = false;
  bool insert_mode = false;

  // Parser.
  parser_state state = parser_state::normal;
  std::array<int, 10> params{};
  int param_count = 0;
  int number = 0;
  bool digit_seen = false;
  std::uint8_t avatar_command = 0;
  int avatar_expected = 0;
  int avatar_collected = 0;
  std::array<std::uint8_t, 260> avatar_data{};
  int repeat_depth = 0;  // nesting of ^V ^Y expansion
  // Bytes a ^V ^Y expansion, nested ones included, may still feed back
  // into the emulator: a hostile pattern cannot keep the door busy.
  std::uint32_t repeat_budget = 0;

  // Bumped on every change of a cell or the cursor, so that the console can
  // tell cheaply whether there is anything to redraw.
  std::uint64_t generation = 0;
};

// The screen as the console draws it.
inline screen_view view_of(const local_screen& screen) { return {screen.cells, screen.row, screen.col, screen.generation}; }

screen_cell& cell_at(local_screen& screen, int row, int col);
const screen_cell& cell_at(const local_screen& screen, int row, int col);

// Window 1-80 x 1-23, cursor and saved cursor at (1, 1), attribute 7,
// parser normal, insert mode off, music off. The cells, the AVATAR switch
// and the monochrome flag are kept.
void reset_emulator(local_screen& screen);
// Interprets one byte of caller output.
void emulate(local_screen& screen, std::uint8_t byte);
// The same as emulate for every byte of text, with runs of ordinary
// characters written in one go.
void emulate_text(local_screen& screen, std::string_view text);

// Writes text straight into the cells (no interpretation, no cursor move),
// cut at column 80: the status rows are drawn this way.
void write_cells(local_screen& screen, int row, int col, std::string_view text, std::uint8_t attr);
// Fills a whole row with blanks in attr.
void clear_row(local_screen& screen, int row, std::uint8_t attr);
// Clears every cell of the screen (rows 1-25) to blanks in attribute 7.
void clear_whole_screen(local_screen& screen);

}  // namespace vel
