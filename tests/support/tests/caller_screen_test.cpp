// The caller's screen the end-to-end tests read: bytes in, then the cells,
// attributes and cursor a caller's ANSI or AVATAR terminal would show.
#include "support/caller_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vel::test {
namespace {

// Fixes where the two terminal kinds agree and where they part, such as wrapping at the right edge
// and the form feed. A table runs short byte strings, each on a fresh screen, and compares text
// and cursor; other tests keep one screen across several feeds to check split sequences, scrolling
// and attributes. The last replays recorded output up to a chosen moment. Rows and columns count
// from 1.
constexpr caller_terminal ansi = caller_terminal::ansi;
constexpr caller_terminal avatar = caller_terminal::avatar;

TEST(CallerScreen, TextControlsAndSequences) {
  struct row {
    const char* what;
    caller_terminal terminal;
    std::string bytes;
    int row, col;
    // Compared over exactly its own length, so trailing blanks in it assert that those cells are
    // empty.
    std::string text;  // at (row, col)
    int cursor_row, cursor_col;
  };
  const std::string line_of_x(80, 'x');
  // The literals are split because a hex escape swallows every hex digit after it: "\x04abc" would
  // be one escape. The column runs from 4 to 7 with "abc", back to 5, then to 8 with the three
  // dashes.
  const std::string avatar_line = "\x16\x08\x03\x04" "abc" "\x16\x05\x16\x05" "\x16\x07" "\x19-\x03";
  // In the clamped moves the cursor goes from (5, 5) to rows 3, 4 and 1, and to columns 8 and 1.
  // After 80 characters ANSI is still on row 1, so CR LF leads to row 2; AVATAR is already on row
  // 2 and CR LF leads to row 3.
  const row rows[] = {
      {"a cursor move", ansi, "\x1b[2;3HHello", 2, 3, "Hello", 2, 8},
      {"a move with the row left out", ansi, "\x1b[;7H*", 1, 7, "*", 1, 8},
      {"a move with 0 as 1, past the edge clamped", ansi, "\x1b[0;99H*", 1, 80, "*", 1, 80},
      {"relative moves, clamped", ansi, "\x1b[5;5H\x1b[2A\x1b[3C\x1b[B\x1b[9D\x1b[99A*", 1, 1, "*", 1, 2},
      {"CR, LF and a tab", ansi, "ab\r\ncd\tef", 2, 1, "cd      ef", 2, 11},
      {"a backspace moves without erasing", ansi, "abc\b\b", 1, 1, "abc", 1, 2},
      {"backspace, blank, backspace erases", ansi, "abc\b \b", 1, 1, "ab ", 1, 3},
      {"a form feed is a line feed to ANSI", ansi, "abc\fdef", 2, 4, "def", 2, 7},
      {"a form feed clears for AVATAR", avatar, "abc\fdef", 1, 1, "def      ", 1, 4},
      {"ESC [2J leaves the ANSI cursor", ansi, "xyz\x1b[2J!", 1, 1, "   !", 1, 5},
      {"ESC [2J homes the AVATAR cursor", avatar, "xyz\x1b[2J!", 1, 1, "! ", 1, 2},
      {"erase to the line end", ansi, "abcdef\x1b[1;3H\x1b[K", 1, 1, "ab    ", 1, 3},
      {"erase to the line start", ansi, "abcdef\x1b[1;3H\x1b[1K", 1, 1, "   def", 1, 3},
      {"erase the screen after the cursor", ansi, "ab\r\ncd\x1b[1;2H\x1b[J", 1, 1, "a ", 1, 2},
      {"ANSI waits at the edge, the next character wraps", ansi, line_of_x + "\r\nz", 2, 1, "z", 2, 2},
      {"AVATAR wraps at once", avatar, line_of_x + "\r\nz", 3, 1, "z", 3, 2},
      {"save and restore the cursor", ansi, "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u*", 3, 4, "*", 3, 5},
      {"private and intermediate sequences draw nothing", ansi, "\x1b[?25l\x1b[1 qok\x1b(B!", 1, 1, "ok!", 1, 4},
      {"a control byte inside a sequence is carried out", ansi, "ab\x1b[\r2C*", 1, 1, "ab*", 1, 4},
      {"AVATAR's codes are nothing to ANSI", ansi, "\x16\x08\x05\x05\x19" "a\x03" "b", 1, 1, "ab", 1, 3},
      // To (3, 4), "abc", two left, clear to the line end, "-" three times.
      {"AVATAR moves, line clear and repeat", avatar, avatar_line, 3, 4, "a---  ", 3, 8},
      {"AVATAR up", avatar, avatar_line + "\x16\x03*", 2, 8, "*", 2, 9},
      {"AVATAR area commands read to their end", avatar,
       "\x16\x0c\x07\x02\x02" "\x16\x0d\x07X\x01\x01" "\x16\x19\x02" "ab\x03" "ok", 1, 1, "ok", 1, 3},
  };
  for (const row& r : rows) {
    // Names the failing row, since all rows share the same expectations.
    SCOPED_TRACE(r.what);
    caller_screen screen(r.terminal);
    screen.feed(r.bytes);
    EXPECT_EQ(screen.text_at(r.row, r.col, static_cast<int>(r.text.size())), r.text) << screen.picture();
    EXPECT_EQ(screen.cursor_row(), r.cursor_row) << screen.picture();
    EXPECT_EQ(screen.cursor_col(), r.cursor_col) << screen.picture();
  }
}

TEST(CallerScreen, SequencesSplitBetweenFeedsAndScrolling) {
  caller_screen screen;
  // The cuts fall after the escape byte and even inside the number 10, so the screen has to keep
  // an unfinished sequence and a half-read parameter between feeds.
  for (const char* piece : {"\x1b", "[", "5;", "1", "0H", "*"}) screen.feed(piece);
  EXPECT_EQ(screen.cell(5, 10).ch, '*');

  caller_screen scrolled;
  for (int line = 1; line <= 26; ++line) scrolled.feed("line " + std::to_string(line) + "\r\n");
  EXPECT_EQ(scrolled.text_at(1, 1, 7), "line 3 ");
  EXPECT_EQ(scrolled.text_at(24, 1, 7), "line 26");
  EXPECT_EQ(scrolled.row(25), std::string(80, ' '));
  EXPECT_EQ(scrolled.cursor_row(), 25);
}

TEST(CallerScreen, AttributesInPcNumbers) {
  caller_screen screen;
  // An attribute is background times 16 plus foreground, with 8 for bright and 128 for blinking.
  // ANSI and PC numbers swap red and blue: 44 is background 1 and 41 is background 4. Reverse then
  // exchanges the halves, 4 * 16 + 6 becoming 6 * 16 + 4.
  screen.feed("\x1b[1;32;44mA\x1b[0mB\x1b[33;41mC\x1b[7mD\x1b[5mE\x1b[m\x1b[46m\x1b[K");
  EXPECT_EQ(screen.cell(1, 1), (caller_cell{'A', 1 * 16 + 10}));  // bright green on blue
  EXPECT_EQ(screen.cell(1, 2), (caller_cell{'B', 7}));
  EXPECT_EQ(screen.cell(1, 3), (caller_cell{'C', 4 * 16 + 6}));  // brown on red
  EXPECT_EQ(screen.cell(1, 4), (caller_cell{'D', 6 * 16 + 4}));
  EXPECT_EQ(screen.cell(1, 5), (caller_cell{'E', 128 + 6 * 16 + 4}));
  EXPECT_EQ(screen.cell(1, 6), (caller_cell{' ', 3 * 16 + 7})) << "erased in the background colour";

  caller_screen dos(caller_terminal::avatar);
  dos.feed("\x16\x01\x1f" "A\x16\x02" "B\x1b[0mC\fD");
  EXPECT_EQ(dos.cell(1, 1), (caller_cell{'D', 3}));  // ^L clears in attribute 3
  // The same bytes again without the form feed, which had wiped A, B and C before they could be
  // checked.
  dos.feed("\x1b[2;1H\x16\x01\x1f" "A\x16\x02" "B\x1b[0mC");
  EXPECT_EQ(dos.cell(2, 1), (caller_cell{'A', 0x1f}));
  // Blinking adds 0x80 to the attribute set before: 0x1f becomes 0x9f.
  EXPECT_EQ(dos.cell(2, 2), (caller_cell{'B', 0x9f}));
  EXPECT_EQ(dos.cell(2, 3), (caller_cell{'C', 7}));
}

TEST(CallerScreen, TheScreenWhenATextArrivedAndUntilItWasCleared) {
  // Two screens in one output, each started by a clear: A and B on the first, C and another A on
  // the second.
  const std::string ansi_output = "\x1b[0m\x1b[2J\x1b[HA\x1b[5;5HB\x1b[0m\x1b[2J\x1b[HC\x1b[3;3HA";
  // Stops as soon as A has arrived, so B is not drawn yet.
  const caller_screen first = screen_when(ansi_output, "A");
  EXPECT_EQ(first.text_at(1, 1, 1), "A");
  EXPECT_EQ(first.text_at(5, 5, 1), " ");
  // Goes on to the next clear, so B is there too.
  const caller_screen kept = screen_until_cleared(ansi_output, "A");
  EXPECT_EQ(kept.text_at(1, 1, 1), "A");
  EXPECT_EQ(kept.text_at(5, 5, 1), "B");
  // Searching from behind the first A finds the one on the second screen.
  const caller_screen later = screen_until_cleared(ansi_output, "A", ansi_output.find("A") + 1);
  EXPECT_EQ(later.text_at(1, 1, 1), "C");
  EXPECT_EQ(later.text_at(3, 3, 1), "A");

  // A form feed clears an AVATAR caller's screen only.
  const std::string form_fed = "A\r\n\fB";
  EXPECT_EQ(screen_until_cleared(form_fed, "A", 0, avatar).text_at(3, 2, 1), " ");
  // For ANSI the form feed only moves down from row 2 to row 3, so the replay goes on and draws B
  // there.
  EXPECT_EQ(screen_until_cleared(form_fed, "A", 0, ansi).text_at(3, 1, 1), "B");
}

}  // namespace
}  // namespace vel::test
