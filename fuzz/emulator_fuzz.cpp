// Fuzz target: the local screen emulator's byte stream (ANSI, AVATAR,
// music). The cursor must stay in the window and the status rows untouched.
#include <cstdint>

#include "door/emulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::local_screen screen;
  vel::reset_emulator(screen);
  vel::write_cells(screen, 24, 1, "STATUS", 27);
  for (std::size_t i = 0; i < size; ++i) {
    vel::emulate(screen, data[i]);
    if (screen.row < screen.top || screen.row > screen.bottom || screen.col < screen.left || screen.col > screen.right)
      __builtin_trap();
  }
  if (vel::cell_at(screen, 24, 1).ch != 'S' || vel::cell_at(screen, 24, 1).attr != 27) __builtin_trap();
  return 0;
}
