// The sysop's local console on ncursesw: opening the terminal, drawing the
// local screen cell by cell (only what changed, at most every 40 ms unless
// forced), reading the keyboard, and giving the terminal back on every way
// out. ncurses never writes to the terminal itself: it writes each frame
// into an in-memory file, and the door sends that on with non-blocking
// writes, so a terminal that stops taking output (Scroll Lock or ^S, a
// stalled ssh session) never holds the door up. The door sets the
// terminal's modes itself, without waiting for output to drain.
#include "door/posix/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/posix/charset.h"
#include "door/posix/clock.h"
#include "door/posix/console_keys.h"
#include "door/posix/console_survey.h"
#include "door/posix/monotonic.h"
#include "door/posix/trace.h"
#include "door/posix/unique_fd.h"
#include "door/posix/write_all.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace vel {

namespace {

constexpr int redraw_interval_ms = 40;

SCREEN* screen_of(local_console& c) { return static_cast<SCREEN*>(c.screen); }

// Output to the terminal: a queue of bytes that ncurses has made and the
// terminal has not yet taken.

// Writes the front of unsent without blocking and removes what went. A
// terminal that fails a write for good (it hung up) loses the rest.
write_outcome send_some(int fd, std::string& unsent) {
  std::size_t sent = 0;
  const write_outcome result = write_from(fd, unsent, sent);
  if (result == write_outcome::failed) unsent.clear();
  else unsent.erase(0, sent);
  return result;
}

// Sends all of unsent, waiting in poll() for the terminal to take it until
// the deadline; what it has not taken by then is dropped, so giving the
// terminal back never waits for ever.
void send_until(int fd, std::string& unsent, std::int64_t deadline_ms) {
  while (send_some(fd, unsent) == write_outcome::would_block) {
    const std::int64_t left = deadline_ms - monotonic_milliseconds();
    if (left <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  unsent.clear();
}

// Moves what ncurses has written into the frame file to the end of unsent.
void collect_frames(int frame_fd, std::string& unsent) {
  struct stat status {};
  if (frame_fd < 0 || ::fstat(frame_fd, &status) != 0 || status.st_size <= 0) return;
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  const std::size_t start = unsent.size();
  unsent.resize(start + size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(frame_fd, unsent.data() + start + got, size - got, static_cast<off_t>(got));
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  unsent.resize(start + got);
  // ncurses writes at the file's offset: the next frame starts it anew.
  [[maybe_unused]] const int cut = ::ftruncate(frame_fd, 0);
  ::lseek(frame_fd, 0, SEEK_SET);
}

// Sends as much of the queue as the terminal takes now; true when nothing
// waits any more.
bool send_waiting(local_console& c) {
  if (c.unsent.empty()) return true;
  if (send_some(c.out_fd.get(), c.unsent) == write_outcome::failed) c.terminal_gone = true;
  return c.unsent.empty();
}

// After ncurses has made a frame: into the queue, and as much of it as the
// terminal takes now.
void send_frames(local_console& c) {
  collect_frames(c.frame_fd, c.unsent);
  send_waiting(c);
}

// The modes the door draws in, as curses' raw(), noecho() and nonl() make
// them: no echo, no line editing, no signal or flow-control keys, no CR
// and LF translation either way.
struct termios drawing_modes(const struct termios& shell_modes) {
  struct termios t = shell_modes;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// TCSANOW throughout: a terminal that takes no output must not make the
// door wait for it to drain.
void take_terminal(const local_console& c) {
  if (c.saved.modes_saved) {
    const struct termios modes = drawing_modes(c.saved.modes);
    ::tcsetattr(c.out_fd.get(), TCSANOW, &modes);
  }
  if (c.saved.out_flags >= 0) ::fcntl(c.out_fd.get(), F_SETFL, c.saved.out_flags | O_NONBLOCK);
}

// Leaves the door's screen (what is still queued first, then the terminal's
// exit from curses, then notice) and puts the terminal's modes back,
// waiting for the terminal a bounded time at most.
void leave_screen(SCREEN* screen, int out_fd, int frame_fd, std::string& unsent, const terminal_modes& saved,
                  std::string_view notice) {
  ::set_term(screen);
  if (!::isendwin()) ::endwin();
  collect_frames(frame_fd, unsent);
  unsent += notice;
  constexpr int give_back_limit_ms = 1000;
  send_until(out_fd, unsent, monotonic_milliseconds() + give_back_limit_ms);
  if (saved.modes_saved) ::tcsetattr(out_fd, TCSANOW, &saved.modes);
  if (saved.out_flags >= 0) ::fcntl(out_fd, F_SETFL, saved.out_flags);
}

// The terminal that is open, for the exit hook: the one place a global is
// needed, since atexit takes no argument. A door that leaves without
// close_console still gives the sysop a working terminal back (what the
// console still had queued is out of reach here and is dropped; the
// terminal's escape parser starts over at the next ESC).
struct open_terminal {
  SCREEN* screen = nullptr;
  int out_fd = -1;
  int frame_fd = -1;
  terminal_modes saved;
};
open_terminal terminal_at_exit;

void restore_at_exit() {
  if (!terminal_at_exit.screen) return;
  std::string unsent;
  leave_screen(terminal_at_exit.screen, terminal_at_exit.out_fd, terminal_at_exit.frame_fd, unsent,
               terminal_at_exit.saved, {});
  terminal_at_exit = {};
}

// A string capability of the current screen's terminal type, without the
// padding delays ("$<5>") that only a real terminal line needs; "" when
// the type has none.
std::string terminal_control(const char* name) {
  const char* value = ::tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Code page 437 text as the terminal shows it: CR and LF as they are,
// every other byte as its glyph in UTF-8.
std::string terminal_text(std::string_view cp437) {
  std::string out;
  for (char byte : cp437) {
    if (byte == '\r' || byte == '\n') {
      out += byte;
      continue;
    }
    append_utf8(cp437_to_unicode(static_cast<std::uint8_t>(byte)), out);
  }
  return out;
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
  c.colours = console_colours::none;
  if (!::has_colors() || ::start_color() == ERR) return;
  ::assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    c.colours = console_colours::sixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        short pair = pair_number(bg * 16 + fg);
        if (pair) ::init_pair(pair, static_cast<short>(curses_colour(fg) + (fg & 8)), curses_colour(bg));
      }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    c.colours = console_colours::eight;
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
  switch (c.colours) {
    case console_colours::sixteen:
      pair = pair_number(bg * 16 + fg);
      break;
    case console_colours::eight:
      pair = pair_number(bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    case console_colours::none:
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

// The terminal's size now, or nothing when it gives none.
bool window_size(const local_console& c, winsize& size) {
  return ::ioctl(c.out_fd.get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
}

// Follows a terminal window that the sysop resized: curses itself only
// notices that while reading keys through it, which the door does not (and
// a terminal named by VELMORAN_CONSOLE sends the door no SIGWINCH at all).
// All of it is drawn anew. True when the size changed.
bool follow_window_size(local_console& c) {
  ::set_term(screen_of(c));
  winsize size{};
  if (!window_size(c, size) || (size.ws_row == LINES && size.ws_col == COLS)) return false;
  ::resize_term(size.ws_row, size.ws_col);
  ::clearok(::curscr, TRUE);
  c.shown_valid = false;
  // A console made too small is said once in the run, as at the start.
  const std::string note = console_size_note(c.device, size.ws_row, size.ws_col);
  if (!note.empty() && !c.size_said) {
    c.size_said = true;
    if (c.notes_to_stderr) tell_console_note(note);
  }
  return true;
}

// The screen as it is now, only the cells that changed unless all of it
// is to be drawn (shown_valid false). console_draw has followed the
// window's size first.
void draw(local_console& c, const screen_view& s) {
  ::set_term(screen_of(c));
  const int rows = LINES < screen_rows ? LINES : screen_rows;
  const int columns = COLS < screen_columns ? COLS : screen_columns;
  // On a terminal of fewer than 25 rows the view keeps the bottom of the
  // screen: the status rows (the caller's name and time, the door's
  // messages) and the rows where the caller's screen scrolls.
  const int first = screen_rows - rows;
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < columns; ++col) {
      std::size_t i = static_cast<std::size_t>((first + r) * screen_columns + col);
      if (c.shown_valid && c.shown[i] == s.cells[i]) continue;
      draw_cell(c, r, col, s.cells[i]);
    }
  }
  c.shown = s.cells;
  c.shown_valid = true;
  const int cursor_row = s.row - 1 - first, cursor_col = s.col - 1;
  if (cursor_row >= 0 && cursor_row < rows && cursor_col < columns) ::wmove(::stdscr, cursor_row, cursor_col);
  ::wrefresh(::stdscr);
  c.drawn_generation = s.generation;
  c.last_draw_ms = monotonic_milliseconds();
}

// Sets a size variable for ncurses while it starts, unless the sysop set
// it: ncurses cannot ask the frame file for the terminal's size.
struct size_for_start {
  const char* name;
  bool set = false;
  size_for_start(const char* n, unsigned value) : name(n) {
    if (value == 0 || std::getenv(name)) return;
    set = ::setenv(name, std::to_string(value).c_str(), 1) == 0;
  }
  ~size_for_start() {
    if (set) ::unsetenv(name);
  }
  size_for_start(const size_for_start&) = delete;
  size_for_start& operator=(const size_for_start&) = delete;
};

SCREEN* start_screen(int out_fd, const std::string& terminal_type, FILE* out_file, FILE* in_file) {
  winsize size{};
  if (::ioctl(out_fd, TIOCGWINSZ, &size) != 0) size = {};
  size_for_start lines("LINES", size.ws_row), columns("COLUMNS", size.ws_col);
  return ::newterm(terminal_type.c_str(), out_file, in_file);
}

bool start_curses(local_console& c, const std::string& terminal_type) {
  choose_locale();
  unique_fd frame(::memfd_create("console frames", MFD_CLOEXEC));
  // Above 0-2, which ncurses treats as the process's own terminal.
  if (frame && frame.get() < 3) frame.reset(::fcntl(frame.get(), F_DUPFD_CLOEXEC, 3));
  unique_fd in(::fcntl(c.in_fd.get(), F_DUPFD_CLOEXEC, 3));
  if (!frame || !in) return false;
  unique_file in_file(::fdopen(in.get(), "r"));
  if (!in_file) return false;
  in.release();  // in_file's now
  unique_file out_file(::fdopen(frame.get(), "w"));
  if (!out_file) return false;
  const int frame_fd = frame.release();  // out_file's now
  std::setvbuf(out_file.get(), nullptr, _IONBF, 0);
  SCREEN* screen = start_screen(c.out_fd.get(), terminal_type, out_file.get(), in_file.get());
  if (!screen) return false;
  c.screen = screen;
  c.in_file = std::move(in_file);
  c.out_file = std::move(out_file);
  c.frame_fd = frame_fd;
  c.saved.modes_saved = ::tcgetattr(c.out_fd.get(), &c.saved.modes) == 0;
  c.saved.out_flags = ::fcntl(c.out_fd.get(), F_GETFL);
  static const bool exit_hook_registered = std::atexit(restore_at_exit) == 0;
  (void)exit_hook_registered;
  terminal_at_exit = {screen, c.out_fd.get(), c.frame_fd, c.saved};
  ::set_term(screen);
  // Tell curses the modes the door sets, so it draws for them.
  ::raw();
  ::noecho();
  ::nonl();
  ::keypad(::stdscr, FALSE);
  ::meta(::stdscr, TRUE);
  ::scrollok(::stdscr, FALSE);
  ::idlok(::stdscr, FALSE);
  // A frame is always made whole: keys waiting on the terminal must not cut
  // it short (the door reads them itself).
  ::typeahead(-1);
  set_up_colours(c);
  ::werase(::stdscr);
  ::wrefresh(::stdscr);
  take_terminal(c);
  send_frames(c);
  return true;
}

}  // namespace

local_console::~local_console() { close_console(*this); }

bool open_console(local_console& c, const std::string& spec, bool spec_given, bool stdio_is_caller_line) {
  close_console(c);
  console_survey survey = survey_console(spec, spec_given, stdio_is_caller_line);
  for (const std::string& note : survey.notes) trace(trace_topic::console, "fallen back: ", note);
  // Each fallback is said once, before the console is drawn on (an xterm
  // keeps the line on its own screen, seen again when the door ends).
  if (survey.notes_to_stderr)
    for (const std::string& note : survey.notes) tell_console_note(note);
  if (!survey.usable) {
    trace(trace_topic::console, "none: headless, nothing drawn");
    return false;
  }
  c.in_fd = std::move(survey.in_fd);
  c.out_fd = std::move(survey.out_fd);
  c.device = survey.device;
  c.notes_to_stderr = survey.notes_to_stderr;
  c.size_said = !console_size_note(survey.device, survey.rows, survey.columns).empty();
  if (!start_curses(c, survey.terminal_type)) {
    if (c.notes_to_stderr) tell_console_note(survey.device + " could not be set up for drawing: no local screen for this run");
    trace(trace_topic::console, "fallen back: ", survey.device, " could not be set up for drawing: headless");
    close_console(c);
    return false;
  }
  c.present = true;
  trace(trace_topic::console, "chosen: ", survey.device, " as ", survey.terminal_type, ", ", survey.rows, " x ",
        survey.columns);
  return true;
}

void close_console(local_console& c) {
  if (c.screen) {
    if (terminal_at_exit.screen == c.screen) terminal_at_exit = {};
    if (!c.suspended) leave_screen(screen_of(c), c.out_fd.get(), c.frame_fd, c.unsent, c.saved, {});
    ::delscreen(screen_of(c));
    c.screen = nullptr;
  }
  c.in_file.reset();
  c.out_file.reset();
  c.frame_fd = -1;
  c.in_fd.reset();
  c.out_fd.reset();
  c.unsent.clear();
  c.terminal_gone = false;
  c.saved = {};
  c.present = false;
  c.suspended = false;
  c.shown_valid = false;
  c.device.clear();
  c.notes_to_stderr = true;
  c.size_said = false;
}

void console_poll_keys(local_console& c) {
  if (!c.present || c.suspended) return;
  if (!c.keyboard_gone) {
    pollfd p{c.in_fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char buffer[256];
      ssize_t n = ::read(c.in_fd.get(), buffer, sizeof buffer);
      if (n > 0) {
        c.pending.append(buffer, static_cast<std::size_t>(n));
        c.pending_since_ms = monotonic_milliseconds();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        c.keyboard_gone = true;  // a terminal that hung up would wake every poll
      }
    }
  }
  if (c.pending.empty()) return;
  bool waited = monotonic_milliseconds() - c.pending_since_ms >= escape_delay_ms || c.keyboard_gone;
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

void console_draw(local_console& c, const screen_view& screen, bool force) {
  if (!c.present || c.suspended || !c.screen || c.terminal_gone) return;
  // No new frame while the terminal has not taken all of the last one: the
  // next is drawn from the screen as it is once that has gone, so what
  // waits never grows beyond one frame.
  if (!send_waiting(c)) return;
  if (!force && monotonic_milliseconds() - c.last_draw_ms < redraw_interval_ms) return;
  // A resized terminal is drawn whole at once, changed or not (the rows
  // that come into view are blank on the terminal until then).
  const bool resized = follow_window_size(c);
  if (!resized && c.shown_valid && screen.generation == c.drawn_generation) return;
  draw(c, screen);
  send_frames(c);
}

void console_suspend(local_console& c, std::string_view notice) {
  if (!c.present || c.suspended || !c.screen) return;
  ::set_term(screen_of(c));
  leave_screen(screen_of(c), c.out_fd.get(), c.frame_fd, c.unsent, c.saved,
               terminal_control("clear") + terminal_text(notice));
  c.suspended = true;
  trace(trace_topic::console, "suspended: the terminal handed to the sysop's shell");
}

void console_resume(local_console& c) {
  if (!c.present || !c.suspended || !c.screen) return;
  take_terminal(c);
  ::set_term(screen_of(c));
  c.suspended = false;
  // What the shell left on the terminal is unknown: repaint all of it.
  follow_window_size(c);
  ::clearok(::curscr, TRUE);
  ::wrefresh(::stdscr);
  send_frames(c);
  c.pending.clear();
  trace(trace_topic::console, "resumed: the terminal taken back");
}

int console_poll_fd(const local_console& c) { return c.present && !c.suspended && !c.keyboard_gone ? c.in_fd.get() : -1; }

int console_write_fd(const local_console& c) {
  return c.present && !c.suspended && !c.terminal_gone && !c.unsent.empty() ? c.out_fd.get() : -1;
}

}  // namespace vel
