// The local screen's cells as plain types: the 80 x 25 grid of (character,
// attribute) that the emulator writes and the console draws, and the view
// of it that the console is handed.
#pragma once

#include <array>
#include <cstdint>

namespace vel {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;

struct screen_cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;  // background * 16 + foreground, 128 = blink
  bool operator==(const screen_cell&) const = default;
};

// Row by row from the top left; row r, column c (1-based) is cell
// (r - 1) * 80 + (c - 1).
using cell_grid = std::array<screen_cell, screen_rows * screen_columns>;

// What the console draws: the cells and the cursor (1-based), and a count
// that moves on every change, so that an unchanged screen costs nothing.
struct screen_view {
  const cell_grid& cells;
  int row = 1;
  int col = 1;
  std::uint64_t generation = 0;
};

}  // namespace vel
