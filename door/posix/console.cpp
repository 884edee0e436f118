// The sysop's local console on ncursesw: opening the terminal, drawing the
// local screen cell by cell (only what changed, at most every 40 ms unless
// forced), reading the keyboard, and giving the terminal back on every way
// out.
#include "door/posix/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/posix/console_keys.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace vel {

namespace {

constexpr int redraw_interval_ms = 40;

// How the 16 PC colours reach the terminal.
enum colour_modes : int {
  no_colour = 0,       // monochrome: bright as bold, a background as reverse
  eight_colours = 1,   // bright foregrounds as bold
  sixteen_colours = 2, // bright foregrounds as colour + 8
};

std::int64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The terminal that is open, for the exit hook: the one place a global is
// needed, since atexit takes no argument. A door that leaves without
// close_console still gives the sysop a working terminal back.
SCREEN* screen_open_at_exit = nullptr;

SCREEN* screen_of(local_console& c) { return static_cast<SCREEN*>(c.screen); }

void restore_at_exit() {
  if (!screen_open_at_exit) return;
  ::set_term(screen_open_at_exit);
  ::endwin();
  screen_open_at_exit = nullptr;
}

void choose_locale() {
  static bool chosen = false;
  if (chosen) return;
  chosen = true;
  const char* set = std::setlocale(LC_CTYPE, "");
  if (!set || std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey)
// to the curses order.
short curses_colour(int pc) {
  static constexpr short order[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return order[pc & 7];
}

// Colour pair of a (foreground, background) index bg * fgs + fg. Pair 0 is
// fixed by curses as the default colours, made light grey on black below,
// so the usual grey-on-black text takes pair 0 and black-on-black its slot.
short pair_number(int index) {
  constexpr int grey_on_black = 7;
  if (index == grey_on_black) return 0;
  if (index == 0) return grey_on_black;
  return static_cast<short>(index);
}

void set_up_colours(local_console& c) {
  c.colour_mode = no_colour;
  if (!::has_colors() || ::start_color() == ERR) return;
  ::assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    c.colour_mode = sixteen_colours;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        short pair = pair_number(bg * 16 + fg);
        if (pair) ::init_pair(pair, static_cast<short>(curses_colour(fg) + (fg & 8)), curses_colour(bg));
      }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    c.colour_mode = eight_colours;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        short pair = pair_number(bg * 8 + fg);
        if (pair) ::init_pair(pair, curses_colour(fg), curses_colour(bg));
      }
  }
}

// The curses attributes and colour pair of a PC attribute byte.
void curses_attribute(const local_console& c, std::uint8_t pc, attr_t& attrs, short& pair) {
  int fg = pc & 15, bg = (pc >> 4) & 7;
  attrs = (pc & 128) ? A_BLINK : A_NORMAL;
  pair = 0;
  switch (c.colour_mode) {
    case sixteen_colours:
      pair = pair_number(bg * 16 + fg);
      break;
    case eight_colours:
      pair = pair_number(bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    default:
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
}

void draw_cell(local_console& c, int row, int col, const screen_cell& cell) {
  wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
  attr_t attrs = A_NORMAL;
  short pair = 0;
  curses_attribute(c, cell.attr, attrs, pair);
  cchar_t shown{};
  ::setcchar(&shown, text, attrs, pair, nullptr);
  ::mvwadd_wch(::stdscr, row, col, &shown);
}

// Follows a terminal window that the sysop resized: curses itself only
// notices that while reading keys through it, which the door does not.
void follow_window_size(local_console& c) {
  winsize size{};
  if (::ioctl(c.out_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  ::resize_term(size.ws_row, size.ws_col);
  ::clearok(::curscr, TRUE);
  c.shown_valid = false;
}

void draw(local_console& c, const local_screen& s) {
  ::set_term(screen_of(c));
  follow_window_size(c);
  int rows = LINES < screen_rows ? LINES : screen_rows;
  int columns = COLS < screen_columns ? COLS : screen_columns;
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < columns; ++col) {
      std::size_t i = static_cast<std::size_t>(r * screen_columns + col);
      if (c.shown_valid && c.shown.cells[i] == s.cells[i]) continue;
      draw_cell(c, r, col, s.cells[i]);
    }
  }
  c.shown.cells = s.cells;
  c.shown_valid = true;
  int cursor_row = s.row - 1, cursor_col = s.col - 1;
  if (cursor_row < rows && cursor_col < columns) ::wmove(::stdscr, cursor_row, cursor_col);
  ::wrefresh(::stdscr);
  c.drawn_generation = s.generation;
  c.last_draw_ms = monotonic_ms();
}

bool start_curses(local_console& c) {
  choose_locale();
  // Duplicates, so that closing the FILEs never closes the process's own 0 and 1.
  int in = ::fcntl(c.in_fd, F_DUPFD_CLOEXEC, 3);
  int out = ::fcntl(c.out_fd, F_DUPFD_CLOEXEC, 3);
  FILE* in_file = in >= 0 ? ::fdopen(in, "r") : nullptr;
  FILE* out_file = out >= 0 ? ::fdopen(out, "w") : nullptr;
  const char* term = std::getenv("TERM");
  SCREEN* screen = nullptr;
  if (in_file && out_file) {
    screen = ::newterm(term && *term ? term : "xterm", out_file, in_file);
    if (!screen && term) screen = ::newterm("xterm", out_file, in_file);
  }
  if (!screen) {
    if (in_file) std::fclose(in_file);
    else if (in >= 0) ::close(in);
    if (out_file) std::fclose(out_file);
    else if (out >= 0) ::close(out);
    return false;
  }
  static const bool exit_hook_registered = std::atexit(restore_at_exit) == 0;
  (void)exit_hook_registered;
  screen_open_at_exit = screen;
  c.screen = screen;
  c.in_file = in_file;
  c.out_file = out_file;
  ::set_term(screen);
  ::raw();
  ::noecho();
  ::nonl();
  ::keypad(::stdscr, FALSE);
  ::meta(::stdscr, TRUE);
  ::scrollok(::stdscr, FALSE);
  ::idlok(::stdscr, FALSE);
  set_up_colours(c);
  ::werase(::stdscr);
  ::wrefresh(::stdscr);
  return true;
}

}  // namespace

local_console open_console(const std::string& spec, bool spec_given, bool stdio_is_caller_line) {
  local_console c;
  if (spec_given && !spec.empty()) {
    if (spec == "none") return c;
    int fd = ::open(spec.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return c;
    if (!::isatty(fd)) {
      ::close(fd);
      return c;
    }
    c.in_fd = c.out_fd = fd;
    c.owns_fds = true;
  } else {
    if (stdio_is_caller_line || !::isatty(0) || !::isatty(1)) return c;
    c.in_fd = 0;
    c.out_fd = 1;
  }
  if (!start_curses(c)) {
    if (c.owns_fds) ::close(c.in_fd);
    return local_console{};
  }
  c.present = true;
  return c;
}

void close_console(local_console& c) {
  if (c.screen) {
    if (screen_open_at_exit == c.screen) screen_open_at_exit = nullptr;
    ::set_term(screen_of(c));
    if (!c.suspended) ::endwin();
    ::delscreen(screen_of(c));
    c.screen = nullptr;
  }
  if (c.in_file) std::fclose(static_cast<FILE*>(c.in_file));
  if (c.out_file) std::fclose(static_cast<FILE*>(c.out_file));
  c.in_file = c.out_file = nullptr;
  if (c.owns_fds && c.in_fd >= 0) ::close(c.in_fd);
  if (c.owns_fds && c.out_fd >= 0 && c.out_fd != c.in_fd) ::close(c.out_fd);
  c.in_fd = c.out_fd = -1;
  c.owns_fds = false;
  c.present = false;
  c.suspended = false;
  c.shown_valid = false;
}

void console_poll_keys(local_console& c) {
  if (!c.present || c.suspended) return;
  if (!c.keyboard_gone) {
    pollfd p{c.in_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char buffer[256];
      ssize_t n = ::read(c.in_fd, buffer, sizeof buffer);
      if (n > 0) {
        c.pending.append(buffer, static_cast<std::size_t>(n));
        c.pending_since_ms = monotonic_ms();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        c.keyboard_gone = true;  // a terminal that hung up would wake every poll
      }
    }
  }
  if (c.pending.empty()) return;
  bool waited = monotonic_ms() - c.pending_since_ms >= escape_delay_ms || c.keyboard_gone;
  decode_console_keys(c.pending, waited, c.keys, c.sysop_keys);
}

bool console_key_waiting(local_console& c) {
  if (c.keys.empty()) console_poll_keys(c);
  return !c.keys.empty();
}

std::string console_read_key(local_console& c) {
  if (!console_key_waiting(c)) return {};
  std::string k = std::move(c.keys.front());
  c.keys.pop_front();
  return k;
}

bool console_sysop_key_waiting(local_console& c) {
  if (c.sysop_keys.empty()) console_poll_keys(c);
  return !c.sysop_keys.empty();
}

int console_read_sysop_key(local_console& c) {
  if (!console_sysop_key_waiting(c)) return 0;
  int k = c.sysop_keys.front();
  c.sysop_keys.pop_front();
  return k;
}

void console_flush_keys(local_console& c) {
  console_poll_keys(c);
  c.keys.clear();
  c.sysop_keys.clear();
  c.pending.clear();
}

void console_draw(local_console& c, const local_screen& screen, bool force) {
  if (!c.present || c.suspended || !c.screen) return;
  if (c.shown_valid && screen.generation == c.drawn_generation) return;
  if (!force && monotonic_ms() - c.last_draw_ms < redraw_interval_ms) return;
  draw(c, screen);
}

void console_suspend(local_console& c) {
  if (!c.present || c.suspended || !c.screen) return;
  ::set_term(screen_of(c));
  ::def_prog_mode();
  ::endwin();
  c.suspended = true;
}

void console_resume(local_console& c) {
  if (!c.present || !c.suspended || !c.screen) return;
  ::set_term(screen_of(c));
  ::reset_prog_mode();
  c.suspended = false;
  // What the shell left on the terminal is unknown: repaint all of it.
  ::clearok(::curscr, TRUE);
  ::wrefresh(::stdscr);
  c.pending.clear();
}

int console_poll_fd(const local_console& c) { return c.present && !c.suspended && !c.keyboard_gone ? c.in_fd : -1; }

}  // namespace vel
