// Caller output: text, colours and cursor moves in the caller's emulation
// (AVATAR, ANSI or ASCII), mirrored on the local screen.
#pragma once

#include <string>
#include <string_view>

#include "door/door_state.h"

namespace vel {

inline constexpr std::string_view line_end = "\r\n";

// Sends to the caller (one write) and to the local screen, then refreshes
// the remaining-time field (refresh_time_field).
void show_text(door_state& door, std::string_view text);
void show_line(door_state& door, std::string_view text);
// Sends only the colour codes the change needs, judged against the local
// screen's current attribute.
void set_colour(door_state& door, int fg, int bg);
void move_cursor(door_state& door, int row, int col);
void clear_screen(door_state& door);
// To the caller only.
void send_raw(door_state& door, std::string_view text);
// To the local screen only.
void local_show(door_state& door, std::string_view text);

}  // namespace vel
