// The caller's screen: an ECMA-48 parser (the VT parser's states, CSI with
// its parameters, private and intermediate sequences read and dropped) and
// the AVATAR/0+ commands, drawing into 80 x 25 cells of PC attributes.
#include "support/caller_screen.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vel::test {

namespace {

// Turns a stream of bytes into character cells, a cursor and a current colour, one byte at a time.
// take hands each byte to the handler of the current state_, so a sequence cut between two feeds
// goes on where it stopped. The handlers gather parameters or data bytes and, once the sequence is
// complete, run it against the cells. terminal_ decides wherever the two kinds of terminal differ:
// wrapping, erasing, the form feed, ESC [2J and the AVATAR commands. Rows and columns count from 1
// and lose that 1 where cells_ is indexed.
constexpr unsigned char esc = 27, ctrl_v = 22, ctrl_y = 25, cancel = 24, substitute = 26;
// ECMA-48 colour numbers (red 1, green 2, ...) in PC order (blue 1, green 2, ...).
constexpr int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Parameters stop growing here, so a long run of digits cannot overflow an int: 9999 * 10 + 9 is
// cut back to 9999, and row_ + n stays small until move_to clamps it.
constexpr int number_limit = 9999;
// Data bytes of the AVATAR commands 1 to 14; -1 for no command. ^V ^Y
// gives its length in its first data byte.
constexpr int avatar_data_counts[15] = {-1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4, 0};

}  // namespace

caller_screen::caller_screen(caller_terminal terminal) : terminal_(terminal) {}

void caller_screen::feed(std::string_view bytes) {
  // Without the cast a byte from 0x80 up would be negative where char is signed, and would pass
  // for a control byte below 0x20.
  for (const char c : bytes) take(static_cast<unsigned char>(c));
}

// The byte that completes the clear is consumed and the bytes after it are not looked at.
// stop_at_clear_ is up only during this call, so a plain feed never stops.
bool caller_screen::feed_until_cleared(std::string_view bytes) {
  stop_at_clear_ = true;
  stopped_ = false;
  for (const char c : bytes) {
    take(static_cast<unsigned char>(c));
    if (stopped_) break;
  }
  stop_at_clear_ = false;
  return stopped_;
}

void caller_screen::take(unsigned char b) {
  switch (state_) {
    case state::ground: ground_byte(b); return;
    case state::escape: escape_byte(b); return;
    // ESC ( B comes through here: '(' led to this state and 'B' ends it. Further bytes from 0x20
    // to 0x2F keep the state.
    case state::escape_intermediate:
      if (b == esc) {
        state_ = state::escape;
      } else if (b < 0x20) {
        control(b);
      } else if (b >= 0x30) {
        state_ = state::ground;  // an escape sequence drawn as nothing
      }
      return;
    case state::control_sequence: control_sequence_byte(b); return;
    case state::avatar_command: avatar_command_byte(b); return;
    case state::avatar_data: avatar_data_byte(b); return;
    case state::repeat_char: repeat_char_byte(b); return;
  }
}

void caller_screen::ground_byte(unsigned char b) {
  if (b == esc) {
    state_ = state::escape;
  } else if (terminal_ == caller_terminal::avatar && b == ctrl_v) {
    state_ = state::avatar_command;
  } else if (terminal_ == caller_terminal::avatar && b == ctrl_y) {
    state_ = state::repeat_char;
    // repeat_char_byte counts its two bytes with avatar_length_, which may still hold the length
    // of an earlier command.
    avatar_length_ = 0;
  } else if (b < 0x20) {
    control(b);
  } else if (b != 0x7f || terminal_ == caller_terminal::avatar) {
    write_character(b);  // DEL is nothing to an ECMA-48 terminal, a glyph to a PC
  }
}

void caller_screen::escape_byte(unsigned char b) {
  if (b == '[') {
    state_ = state::control_sequence;
    param_count_ = 0;
    // Only the first slot needs clearing; each later one is zeroed when the ';' before it arrives.
    params_[0] = 0;
    param_digits_ = false;
    sequence_ignored_ = false;
  } else if (b == esc) {
    // a second ESC starts again
  } else if (b == cancel || b == substitute) {
    state_ = state::ground;
  } else if (b < 0x20) {
    // The state stays as it is, so the escape sequence goes on after the control byte.
    control(b);
  } else if (b < 0x30) {
    state_ = state::escape_intermediate;
  } else {
    state_ = state::ground;
    if (b == '7') {
      // ESC 7 and ESC [s share one saved position, so either can be undone by ESC 8 or ESC [u.
      // Without a save, both go back to row 1, column 1.
      saved_row_ = row_;
      saved_col_ = col_;
    } else if (b == '8') {
      move_to(saved_row_, saved_col_);
    }
  }
}

// Collects a sequence up to its final byte. For ESC [12;5H the first slot grows from 1 to 12, ';'
// opens the second, which takes 5, and 'H' runs with two parameters. Parameters past max_params
// are read but not stored.
void caller_screen::control_sequence_byte(unsigned char b) {
  if (b >= '0' && b <= '9') {
    if (param_count_ < max_params)
      params_[param_count_] = std::min(params_[param_count_] * 10 + (b - '0'), number_limit);
    param_digits_ = true;
  } else if (b == ';') {
    if (param_count_ < max_params) {
      if (!param_digits_) params_[param_count_] = -1;  // left out: the default
      ++param_count_;
      if (param_count_ < max_params) params_[param_count_] = 0;
    }
    param_digits_ = false;
  } else if (b >= 0x20 && b < 0x40) {
    sequence_ignored_ = true;  // an intermediate, a private marker or ':'
  } else if (b >= 0x40 && b < 0x7f) {
    state_ = state::ground;
    // The sequence was still read to its final byte, so that ESC [?25h leaves no stray characters
    // on the screen.
    if (sequence_ignored_) return;
    // No ';' closes the last parameter, so it is counted here. ESC [H keeps a count of 0, while
    // ESC [5;H gets a second parameter marked as left out.
    if (param_count_ < max_params && (param_digits_ || param_count_ > 0)) {
      if (!param_digits_) params_[param_count_] = -1;
      ++param_count_;
    }
    run_control_sequence(b);
  } else if (b == esc) {
    // An ESC drops the unfinished sequence and begins another.
    state_ = state::escape;
  } else if (b == cancel || b == substitute || b >= 0x80) {
    state_ = state::ground;
  } else if (b < 0x20) {
    control(b);  // a control byte inside a sequence is carried out
  }
}

// The fallback stands in for a parameter that is absent or left out. A 0 that was sent comes back
// as 0, and the caller decides what it means.
int caller_screen::param(std::size_t i, int fallback) const {
  return i < param_count_ && params_[i] >= 0 ? params_[i] : fallback;
}

// ESC [J erases from the cursor on, so it counts as a clear of everything only with the cursor in
// the top left corner.
bool caller_screen::clears_whole_screen(unsigned char final_byte) const {
  if (final_byte != 'J') return false;
  const int p = param(0, 0);
  return p == 2 || (p == 0 && row_ == 1 && col_ == 1 && !wrap_pending_);
}

void caller_screen::run_control_sequence(unsigned char final_byte) {
  // Tested before anything is drawn, so the cells, cursor and colours stay as they were.
  if (stop_at_clear_ && clears_whole_screen(final_byte)) {
    stopped_ = true;
    return;
  }
  const int n = std::max(1, param(0, 1));  // a count or a row; 0 counts as 1
  switch (final_byte) {
    case 'H':
    case 'f': move_to(n, std::max(1, param(1, 1))); return;
    case 'A': move_to(row_ - n, col_); return;
    case 'B': move_to(row_ + n, col_); return;
    // move_to clamps, so ESC [99C stops at column 80 and does not wrap.
    case 'C': move_to(row_, col_ + n); return;
    case 'D': move_to(row_, col_ - n); return;
    case 'J':
      // Read afresh rather than through n, because 0 is a case of its own here and n has turned it
      // into 1.
      switch (param(0, 0)) {
        case 0: erase(row_, col_, rows, columns); return;
        case 1: erase(1, 1, row_, col_); return;
        case 2:
          if (terminal_ == caller_terminal::avatar) {
            clear_screen_and_home();
          } else {
            erase(1, 1, rows, columns);
          }
          return;
        default: return;
      }
    case 'K':
      switch (param(0, 0)) {
        case 0: erase(row_, col_, row_, columns); return;
        case 1: erase(row_, 1, row_, col_); return;
        case 2: erase(row_, 1, row_, columns); return;
        default: return;
      }
    case 'm': select_graphic_rendition(); return;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      return;
    case 'u': move_to(saved_row_, saved_col_); return;
    default: return;
  }
}

// Applies the parameters from left to right: 0;1;31 resets, then sets bold, then foreground 4.
// Numbers not listed change nothing. Bold, blink and reverse stay apart from the colours until
// attribute joins them, so 27 brings back the colours that 7 swapped.
void caller_screen::select_graphic_rendition() {
  // ESC [m has no parameters; one round with the fallback 0 makes it a reset.
  const std::size_t count = std::max<std::size_t>(param_count_, 1);
  for (std::size_t i = 0; i < count; ++i) {
    const int p = param(i, 0);
    if (p == 0) {
      foreground_ = 7;
      background_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p >= 30 && p <= 37) {
      foreground_ = ansi_to_pc[p - 30];
    } else if (p == 39) {
      foreground_ = 7;
    } else if (p >= 40 && p <= 47) {
      background_ = ansi_to_pc[p - 40];
    } else if (p == 49) {
      background_ = 0;
    }
  }
}

void caller_screen::avatar_command_byte(unsigned char b) {
  const int count = b < 15 ? avatar_data_counts[b] : b == ctrl_y ? 1 : -1;
  // Set first, so that an unknown command and one without data both return to plain text.
  state_ = state::ground;
  if (count < 0) return;  // no command: dropped
  avatar_[0] = b;
  avatar_length_ = 0;
  avatar_wanted_ = static_cast<std::size_t>(count);
  if (count == 0) {
    run_avatar();
  } else {
    state_ = state::avatar_data;
  }
}

void caller_screen::avatar_data_byte(unsigned char b) {
  avatar_[1 + avatar_length_++] = b;
  // A pattern of 3 bytes makes 1 + 3 + 1 = 5 data bytes. The longest, 255, needs 257 after the
  // command byte, which fits the 260 of avatar_.
  if (avatar_[0] == ctrl_y && avatar_length_ == 1) avatar_wanted_ = 1 + b + 1;  // the pattern, then its count
  if (avatar_length_ < avatar_wanted_) return;
  state_ = state::ground;
  run_avatar();
}

void caller_screen::run_avatar() {
  const unsigned char* d = avatar_ + 1;
  switch (avatar_[0]) {
    case 1: set_attribute(d[0]); return;
    case 2: blink_ = true; return;
    case 3: move_to(row_ - 1, col_); return;
    case 4: move_to(row_ + 1, col_); return;
    case 5: move_to(row_, col_ - 1); return;
    case 6: move_to(row_, col_ + 1); return;
    case 7: erase(row_, col_, row_, columns); return;
    case 8: move_to(std::max<int>(1, d[0]), std::max<int>(1, d[1])); return;
    default: return;  // read, drawn as nothing
  }
}

// Takes the character, then how often to write it; a count of 0 writes nothing. The character goes
// straight to write_character, so even a control byte is drawn as a glyph.
void caller_screen::repeat_char_byte(unsigned char b) {
  avatar_[avatar_length_++] = b;
  if (avatar_length_ < 2) return;
  state_ = state::ground;
  for (int i = 0; i < b; ++i) write_character(avatar_[0]);
}

void caller_screen::control(unsigned char b) {
  switch (b) {
    case 8:
      // After a character in the last column of an ansi screen, this cancels the wrap and goes to
      // column 79.
      wrap_pending_ = false;
      if (col_ > 1) --col_;
      return;
    // Tab stops are at 9, 17, 25 and so on: column 8 gives 7 / 8 * 8 + 9 = 9, column 9 gives 17,
    // and column 80 gives 81, cut to 80. No cell is written.
    case 9: move_to(row_, std::min((col_ - 1) / 8 * 8 + 9, columns)); return;
    case 10: line_feed(); return;
    case 11:
      if (terminal_ == caller_terminal::ansi) line_feed();
      return;
    case 12:
      if (terminal_ == caller_terminal::ansi) {
        line_feed();  // xterm and the Linux console take a form feed as a line feed
      } else if (stop_at_clear_) {
        stopped_ = true;
      } else {
        // Must come before the clear, which on this terminal fills with the current attribute.
        set_attribute(3);
        clear_screen_and_home();
      }
      return;
    case 13:
      wrap_pending_ = false;
      col_ = 1;
      return;
    default: return;  // BEL and the rest: nothing on the screen
  }
}

void caller_screen::write_character(unsigned char b) {
  // The wrap put off by the last column happens now, before the new character is placed.
  if (wrap_pending_) {
    col_ = 1;
    line_feed();
  }
  at(row_, col_) = {static_cast<char>(b), attribute()};
  if (col_ < columns) {
    ++col_;
  } else if (terminal_ == caller_terminal::ansi) {
    // col_ stays at 80. After 80 characters from the start of row 1 the cursor is at row 1, column
    // 80 here, but at row 2, column 1 on an avatar terminal.
    wrap_pending_ = true;
  } else {
    col_ = 1;
    line_feed();
  }
}

// Any numbers may be passed, as both are clamped to the screen; the other methods rely on row_ and
// col_ being in range.
void caller_screen::move_to(int row, int col) {
  row_ = std::clamp(row, 1, rows);
  col_ = std::clamp(col, 1, columns);
  wrap_pending_ = false;
}

// Keeps the column. On the bottom row the cursor stays and the rows above it scroll up by one.
void caller_screen::line_feed() {
  wrap_pending_ = false;
  if (row_ < rows) {
    ++row_;
    return;
  }
  std::move(&cells_[1][0], &cells_[rows - 1][0] + columns, &cells_[0][0]);
  std::fill(&cells_[rows - 1][0], &cells_[rows - 1][0] + columns, caller_cell{' ', erase_attribute()});
}

// Both ends are included, and the cells between them are taken in reading order: from row 3,
// column 10 to row 25, column 80 covers the rest of row 3 and all rows below. The start must not
// lie after the end.
void caller_screen::erase(int from_row, int from_col, int to_row, int to_col) {
  wrap_pending_ = false;
  caller_cell* first = &cells_[from_row - 1][from_col - 1];
  caller_cell* last = &cells_[to_row - 1][to_col - 1];
  std::fill(first, last + 1, caller_cell{' ', erase_attribute()});
}

void caller_screen::clear_screen_and_home() {
  erase(1, 1, rows, columns);
  move_to(1, 1);
}

// Bold 31 on 44 is foreground 4 and background 1: 16 + 4 + 8 = 28. Reversed it is 64 + 1 + 8 = 73,
// as bright and blink are added after the swap.
int caller_screen::attribute() const {
  int fg = foreground_, bg = background_;
  if (reverse_) std::swap(fg, bg);
  return bg * 16 + fg + (bold_ ? 8 : 0) + (blink_ ? 128 : 0);
}

// An ECMA-48 terminal erases in the background colour alone; a DOS
// terminal in the whole attribute.
int caller_screen::erase_attribute() const {
  // The ansi result below drops bright and blink; with reverse on, the foreground is the
  // background seen, so default colours give 7 * 16 + 7 = 119.
  if (terminal_ == caller_terminal::avatar) return attribute();
  return (reverse_ ? foreground_ : background_) * 16 + 7;
}

void caller_screen::set_attribute(int attr) {
  foreground_ = attr & 7;
  bold_ = (attr & 8) != 0;
  background_ = (attr >> 4) & 7;
  blink_ = (attr & 128) != 0;
  // The attribute already names the colours as seen; a reverse left on would swap them again.
  reverse_ = false;
}

// Does no range check, unlike cell; it is for the cursor position, which is kept on the screen.
caller_cell& caller_screen::at(int row, int col) { return cells_[row - 1][col - 1]; }

caller_cell caller_screen::cell(int row, int col) const {
  if (row < 1 || row > rows || col < 1 || col > columns)
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " + std::to_string(col));
  return cells_[row - 1][col - 1];
}

std::string caller_screen::row(int row) const { return text_at(row, 1, columns); }

// Only the right edge is cut. A bad row or a column below 1 throws from cell, and a length of 0
// gives an empty string.
std::string caller_screen::text_at(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c <= columns; ++c) text += cell(row, c).ch;
  return text;
}

std::string caller_screen::picture() const {
  std::string text = "the caller's screen:\n";
  for (int r = 1; r <= rows; ++r) {
    std::string line = row(r);
    // For a blank row the search gives npos, and npos + 1 is 0, so the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    text += (r < 10 ? " " : "") + std::to_string(r) + "|" + line + "\n";
  }
  return text + "cursor at row " + std::to_string(row_) + ", column " + std::to_string(col_) + "\n";
}

namespace {

// The offset just past the text, or the end of the output when the text is not found.
std::size_t end_of(const std::string& output, const std::string& text, std::size_t from) {
  const std::size_t at = output.find(text, from);
  return at == std::string::npos ? output.size() : at + text.size();
}

}  // namespace

caller_screen screen_when(const std::string& output, const std::string& text, std::size_t from,
                          caller_terminal terminal) {
  caller_screen screen(terminal);
  // Drawing starts at the beginning of the output, not at from, since the screen depends on all
  // that came before.
  screen.feed(std::string_view(output).substr(0, end_of(output, text, from)));
  return screen;
}

caller_screen screen_until_cleared(const std::string& output, const std::string& text, std::size_t from,
                                   caller_terminal terminal) {
  caller_screen screen(terminal);
  const std::size_t shown = end_of(output, text, from);
  screen.feed(std::string_view(output).substr(0, shown));
  // The same screen goes on, so a sequence cut at the end of the text is still read as one.
  screen.feed_until_cleared(std::string_view(output).substr(shown));
  return screen;
}

}  // namespace vel::test
