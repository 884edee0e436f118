// The sysop's local console: the local screen drawn on a terminal with
// ncursesw (code page 437 glyphs, the 16 PC colours, only changed cells),
// and the local keyboard decoded into door keys and sysop (Alt) keys. The
// terminal is written without blocking: a terminal that stops taking
// output never holds the door up.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "door/posix/charset.h"
#include "door/posix/unique_fd.h"
#include "door/screen_cells.h"

namespace vel {

// How the terminal was before the console took it, put back for the shell
// and at the end.
struct terminal_modes {
  struct termios modes {};
  bool modes_saved = false;
  int out_flags = -1;         // file status flags of out_fd for the shell and after the end
};

// How the 16 PC colours reach the terminal.
enum class console_colours : std::uint8_t {
  none,     // monochrome: bright as bold, a background as reverse
  eight,    // bright foregrounds as bold
  sixteen,  // bright foregrounds as colour + 8
};

struct local_console {
  local_console() = default;
  // Gives the terminal back (close_console) on every way out.
  ~local_console();
  local_console(const local_console&) = delete;
  local_console& operator=(const local_console&) = delete;

  bool present = false;       // false: headless, nothing shown, no keyboard
  // The console's own descriptors (two of one open file for a device named
  // by path); out_fd is non-blocking while the door draws.
  unique_fd in_fd;
  unique_fd out_fd;
  void* screen = nullptr;     // ncurses SCREEN*
  unique_file in_file;        // a copy of in_fd, given to newterm
  // ncurses writes each frame into an in-memory file (out_file, given to
  // newterm; frame_fd is its descriptor); the door moves it into `unsent`
  // and hands that to the terminal as fast as it takes it.
  unique_file out_file;
  int frame_fd = -1;
  std::string unsent;
  bool terminal_gone = false; // writes fail for good (the terminal hung up)
  terminal_modes saved;
  bool suspended = false;
  // What the terminal shows now, to redraw only changed cells.
  cell_grid shown{};
  bool shown_valid = false;
  std::uint64_t drawn_generation = ~0ull;
  std::int64_t last_draw_ms = 0;
  // Decoded keys: ordinary and extended door keys, and sysop key codes
  // (minus the PC scan code of the Alt key, as poll_call wants them).
  std::deque<std::string> keys;
  std::deque<int> sysop_keys;
  std::string pending;        // undecoded terminal input (ESC sequences)
  std::int64_t pending_since_ms = 0;
  bool keyboard_gone = false; // the terminal hung up: no more keys, not polled
  std::string device;         // the terminal as the sysop knows it, for the notes
  bool notes_to_stderr = true;
  bool size_said = false;     // a size too small for the local screen has been said
  console_colours colours = console_colours::none;
};

// Opens the console (closed first when it is open): the terminal named by
// spec (a device path, or "none" for headless); with spec empty, the
// process's own terminal when standard input/output is a terminal and is
// not the caller's line, else headless. True when it is present.
bool open_console(local_console& console, const std::string& spec, bool spec_given, bool stdio_is_caller_line);
// Gives the terminal back as it was. Waits a bounded time at most for the
// terminal to take the last of the output.
void close_console(local_console& console);

// Reads and decodes what the keyboard sent (never blocks).
void console_poll_keys(local_console& console);
bool console_key_waiting(local_console& console);
// The next door key: one byte, or byte 0 and the PC scan code; "" when none.
std::string console_read_key(local_console& console);
bool console_sysop_key_waiting(local_console& console);
// The next sysop key code (negative scan code, or the code of an ordinary
// key typed with Alt); 0 when none.
int console_read_sysop_key(local_console& console);
// Throws away every pending key.
void console_flush_keys(local_console& console);

// Sends what the terminal has not yet taken of the last frame, then, once
// all of it has gone, draws the screen if it changed and the last drawing
// is old enough (or force). Never blocks: what the terminal cannot take now
// is drawn later, from the screen as it is then.
void console_draw(local_console& console, const screen_view& screen, bool force = false);
// Gives the terminal back (for the sysop's shell): the door's screen is
// left, then notice (code page 437 text) is written on the terminal's own
// screen. Waits a bounded time at most for the terminal to take it.
void console_suspend(local_console& console, std::string_view notice = {});
// Takes the terminal again and repaints all of it.
void console_resume(local_console& console);
// The descriptor to poll() for keys, or -1.
int console_poll_fd(const local_console& console);
// The descriptor to poll() for room to write while part of a frame waits
// to be sent, or -1.
int console_write_fd(const local_console& console);

}  // namespace vel
