// Local screen emulator (placeholder until the emulator lands).
#include "door/emulator.h"

namespace vel {

screen_cell& cell_at(local_screen& screen, int row, int col) {
  return screen.cells[static_cast<std::size_t>((row - 1) * screen_columns + (col - 1))];
}
const screen_cell& cell_at(const local_screen& screen, int row, int col) {
  return screen.cells[static_cast<std::size_t>((row - 1) * screen_columns + (col - 1))];
}
void reset_emulator(local_screen& screen) { screen = local_screen{}; }
void emulate(local_screen& screen, std::uint8_t byte) {
  cell_at(screen, screen.row, screen.col) = {byte, screen.attribute};
  if (screen.col < screen.right) ++screen.col;
  ++screen.generation;
}
void emulate_text(local_screen& screen, std::string_view text) {
  for (char c : text) emulate(screen, static_cast<std::uint8_t>(c));
}
void write_cells(local_screen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (col > screen_columns) break;
    cell_at(screen, row, col++) = {static_cast<std::uint8_t>(c), attr};
  }
  ++screen.generation;
}
void clear_row(local_screen& screen, int row, std::uint8_t attr) {
  for (int c = 1; c <= screen_columns; ++c) cell_at(screen, row, c) = {' ', attr};
  ++screen.generation;
}
void clear_whole_screen(local_screen& screen) {
  screen.cells.fill(screen_cell{});
  ++screen.generation;
}

}  // namespace vel
