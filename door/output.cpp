// Caller output (placeholder until the door layer lands).
#include "door/output.h"

#include "door/posix/line.h"

namespace vel {
void show_text(door_state& door, std::string_view text) {
  send_raw(door, text);
  local_show(door, text);
}
void show_line(door_state& door, std::string_view text) {
  std::string t(text);
  t += "\r\n";
  show_text(door, t);
}
void set_colour(door_state&, int, int) {}
void move_cursor(door_state&, int, int) {}
void clear_screen(door_state&) {}
void send_raw(door_state& door, std::string_view text) {
  if (door.mode != comm_mode::local) line_write(door.line, text);
}
void local_show(door_state& door, std::string_view text) { emulate_text(door.screen, text); }
}  // namespace vel
