// Caller output: every text goes to the caller's line in one write and
// through the local screen emulator, then the remaining-time field is
// refreshed. Colours and cursor moves follow the AVATAR (^V codes), ANSI.SYS
// (ECMA-48 SGR and CUP) or plain ASCII conventions of the caller's terminal.
#include "door/output.h"

#include <array>

#include "door/dos_text.h"
#include "door/posix/console.h"
#include "door/posix/line.h"
#include "door/supervision.h"

namespace vel {

namespace {

constexpr std::string_view escape = "\x1b";

// Indexed by the low three bits of a PC colour number.
constexpr std::array<std::string_view, 8> ansi_foreground = {
    "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m"};
constexpr std::array<std::string_view, 8> ansi_background = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

constexpr std::string_view ansi_bold = "\x1b[1m";
constexpr std::string_view ansi_reset = "\x1b[0m";
// ANSI.SYS and BBS terminals home the cursor on ESC [2J; terminals that
// follow ECMA-48 (xterm, the Linux console, telnet from a shell) leave it
// where it was, so the home position is sent as well. A form feed clears
// only on AVATAR and BBS terminals: the others take it as a line feed.
constexpr std::string_view ansi_clear = "\x1b[2J\x1b[H";
constexpr std::string_view form_feed = "\f";

void set_colour_ansi(door_state& door, int fg, int bg) {
  int current_fg = door.screen.attribute % 16;
  if (current_fg != fg) {
    if (current_fg < 8 && fg > 7) {
      show_text(door, ansi_bold);
    } else if (current_fg > 7 && fg < 8) {
      show_text(door, ansi_reset);
    }
    show_text(door, ansi_foreground[static_cast<std::size_t>(fg & 7)]);
  }
  // Judged after the foreground pieces went through the emulator: a reset
  // above has made the background black.
  int current_bg = door.screen.attribute / 16;
  if (current_bg != bg) show_text(door, ansi_background[static_cast<std::size_t>(bg & 7)]);
}

void move_cursor_ascii(door_state& door, int row, int col) {
  // An ASCII terminal can only be moved down and right.
  for (int r = door.screen.row; r < row; ++r) show_text(door, line_end);
  int blanks = col - door.screen.col + 1;
  if (blanks > 0) show_text(door, std::string(static_cast<std::size_t>(blanks), ' '));
}

}  // namespace

void send_raw(door_state& door, std::string_view text) {
  if (door.mode == comm_mode::local || text.empty() || door.ended) return;
  line_write(door.line, text);
}

void local_show(door_state& door, std::string_view text) {
  emulate_text(door.screen, text);
  console_draw(door.console, view_of(door.screen));
}

void show_text(door_state& door, std::string_view text) {
  send_raw(door, text);
  local_show(door, text);
  refresh_time_field(door);
}

void show_line(door_state& door, std::string_view text) {
  std::string line(text);
  line += line_end;
  show_text(door, line);
}

void set_colour(door_state& door, int fg, int bg) {
  if (door.emulation == terminal_emulation::avatar) {
    int wanted = bg * 16 + fg;
    if (wanted == door.screen.attribute) return;
    const char bytes[3] = {22, 1, static_cast<char>(wanted & 255)};
    show_text(door, std::string_view(bytes, 3));
  } else if (door.emulation == terminal_emulation::ansi) {
    set_colour_ansi(door, fg, bg);
  }
}

void move_cursor(door_state& door, int row, int col) {
  if (door.emulation == terminal_emulation::avatar) {
    const char bytes[4] = {22, 8, static_cast<char>(row & 255), static_cast<char>(col & 255)};
    show_text(door, std::string_view(bytes, 4));
  } else if (door.emulation == terminal_emulation::ansi) {
    std::string text(escape);
    text += '[';
    text += int_text(row);
    text += ';';
    text += int_text(col);
    text += 'H';
    show_text(door, text);
  } else {
    move_cursor_ascii(door, row, col);
  }
}

void clear_screen(door_state& door) {
  if (door.emulation == terminal_emulation::ansi) {
    std::string text(ansi_reset);
    text += ansi_clear;
    show_text(door, text);
  } else {
    show_text(door, form_feed);
  }
  refresh_time_field(door);
  draw_status_rows_then_time(door);
}

std::string with_caller_clears(const door_state& door, std::string_view text) {
  if (door.emulation != terminal_emulation::ansi) return std::string(text);
  std::string out;
  out.reserve(text.size() + ansi_clear.size());
  for (char c : text) {
    if (c == form_feed[0]) {
      out += ansi_clear;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vel
