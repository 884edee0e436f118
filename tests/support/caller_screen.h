// The caller's screen for end-to-end tests: the bytes the caller received
// drawn into 80 x 25 cells the way the caller's own terminal draws them, so
// that a test states rows, columns, attributes and the cursor.
//
// It is written apart from the door's emulator on purpose. That emulator is
// the sysop's copy of the screen, kept the way ANSI.SYS draws; a test that
// rendered with it could not catch its faults, nor a byte the sysop's copy
// and a caller's terminal take differently (a form feed to an ANSI caller,
// ESC [2J sent without ESC [H).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vel::test {

enum class caller_terminal {
  // An ECMA-48 terminal as xterm and the Linux console are: ESC [2J clears
  // without moving the cursor, a form feed is a line feed, and a character
  // written in the last column leaves the cursor there until the next one,
  // which wraps. AVATAR's ^V and ^Y are control bytes it ignores.
  ansi,
  // A DOS AVATAR/0+ terminal that takes ANSI.SYS sequences too: ^L clears
  // the screen in attribute 3 and homes the cursor, ESC [2J homes it as
  // well, a character in the last column wraps at once. Of the AVATAR
  // commands it draws ^Y and ^V 1 to 8; the others are read to their end
  // and drawn as nothing.
  avatar,
};

struct caller_cell {
  char ch = ' ';
  int attr = 7;  // PC attribute: background * 16 + foreground (+8 bright), +128 blink
  bool operator==(const caller_cell&) const = default;
};

class caller_screen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  explicit caller_screen(caller_terminal terminal = caller_terminal::ansi);

  // Draws the bytes in the order received; a sequence may be split between
  // calls.
  void feed(std::string_view bytes);
  // The same, but stops at the first clear of the whole screen, which is
  // left undone. True when it stopped there.
  bool feed_until_cleared(std::string_view bytes);

  // Rows and columns from 1, as the door counts them.
  caller_cell cell(int row, int col) const;
  // The 80 characters of a row.
  std::string row(int row) const;
  // The characters from (row, col) on along the row, cut at column 80.
  std::string text_at(int row, int col, int length) const;
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  // Every row with its trailing blanks cut, numbered, and the cursor: for a
  // failure message.
  std::string picture() const;

 private:
  enum class state { ground, escape, escape_intermediate, control_sequence, avatar_command, avatar_data, repeat_char };

  void take(unsigned char b);
  void ground_byte(unsigned char b);
  void escape_byte(unsigned char b);
  void control_sequence_byte(unsigned char b);
  void avatar_command_byte(unsigned char b);
  void avatar_data_byte(unsigned char b);
  void repeat_char_byte(unsigned char b);

  void control(unsigned char b);
  void run_control_sequence(unsigned char final_byte);
  void run_avatar();
  void select_graphic_rendition();
  int param(std::size_t i, int fallback) const;
  bool clears_whole_screen(unsigned char final_byte) const;

  void write_character(unsigned char b);
  void move_to(int row, int col);
  void line_feed();
  void erase(int from_row, int from_col, int to_row, int to_col);
  void clear_screen_and_home();
  int attribute() const;
  int erase_attribute() const;
  void set_attribute(int attr);
  caller_cell& at(int row, int col);

  caller_terminal terminal_;
  caller_cell cells_[rows][columns];
  int row_ = 1, col_ = 1;
  int saved_row_ = 1, saved_col_ = 1;
  bool wrap_pending_ = false;  // ansi: a character sits in the last column
  // The graphic rendition as ECMA-48 keeps it, colours in PC order.
  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;

  state state_ = state::ground;
  static constexpr std::size_t max_params = 16;
  int params_[max_params] = {};
  std::size_t param_count_ = 0;
  bool param_digits_ = false;
  bool sequence_ignored_ = false;  // private marker or intermediate: not a sequence drawn here
  unsigned char avatar_[260] = {};
  std::size_t avatar_length_ = 0, avatar_wanted_ = 0;

  bool stop_at_clear_ = false;
  bool stopped_ = false;
};

// The caller's screen the moment the first `text` at or after offset `from`
// of output had arrived (all of output drawn when it never did).
caller_screen screen_when(const std::string& output, const std::string& text, std::size_t from = 0,
                          caller_terminal terminal = caller_terminal::ansi);
// The screen that showed the first `text` at or after `from`, as it stood
// until it was next cleared (or the output ended).
caller_screen screen_until_cleared(const std::string& output, const std::string& text, std::size_t from = 0,
                                   caller_terminal terminal = caller_terminal::ansi);

}  // namespace vel::test
