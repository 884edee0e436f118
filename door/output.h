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
// Clears the caller's screen and the caller window, then redraws the
// status rows: ESC [0m ESC [2J ESC [H for an ANSI caller, a form feed for
// AVATAR and ASCII.
void clear_screen(door_state& door);
// A door text as the caller's terminal must get it: each form feed in it (a
// door text's clear) goes to an ANSI caller as ESC [2J ESC [H, since
// today's terminals take a form feed as a line feed; AVATAR and ASCII
// callers keep the form feed.
std::string with_caller_clears(const door_state& door, std::string_view text);
// To the caller only.
void send_raw(door_state& door, std::string_view text);
// To the local screen only.
void local_show(door_state& door, std::string_view text);

}  // namespace vel
