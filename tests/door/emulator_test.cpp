// The local screen emulator: bytes in, then the cells, the attribute and
// the cursor that must result.
#include "door/emulator.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace vel {
namespace {

using namespace std::string_literals;

// Feeds byte streams to a local_screen and checks the cells, attribute, cursor and parser state
// that result. Many tests start from run, which passes one stream to a fresh_screen; the streams
// are joined from csi and avatar sequences. The parser state lives in the screen, so a screen that
// is kept can be fed further. Rows 1 to 23 are the window a stream may change, while rows 24 and
// 25 hold marker characters that expect_status_rows_untouched compares afterwards. The StatusCells
// test writes cells directly, past the parser.
constexpr char esc = '\x1b';

// A screen after reset, with the status rows drawn so that a stray write
// into them shows.
local_screen fresh_screen() {
  local_screen s;
  reset_emulator(s);
  // clear_whole_screen blanks the status rows too, so the markers have to be drawn after it.
  clear_whole_screen(s);
  write_cells(s, 24, 1, std::string(80, '='), 0x1f);
  write_cells(s, 25, 1, std::string(80, '-'), 0x70);
  return s;
}

local_screen run(std::string_view bytes) {
  local_screen s = fresh_screen();
  emulate_text(s, bytes);
  return s;
}

// The characters of a row, trailing blanks dropped.
std::string row_text(const local_screen& s, int row) {
  std::string t;
  for (int c = 1; c <= screen_columns; ++c) t += static_cast<char>(cell_at(s, row, c).ch);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased and the result is empty.
  return t.erase(t.find_last_not_of(' ') + 1);
}

void expect_status_rows_untouched(const local_screen& s) {
  for (int c = 1; c <= screen_columns; ++c) {
    ASSERT_EQ(cell_at(s, 24, c), (screen_cell{'=', 0x1f})) << "row 24 column " << c;
    ASSERT_EQ(cell_at(s, 25, c), (screen_cell{'-', 0x70})) << "row 25 column " << c;
  }
}

std::string csi(std::string_view rest) { return "\x1b["s + std::string(rest); }
// 0x16 introduces an AVATAR command. The bytes are ints so that parameters such as 0 or 200 can be
// written as plain numbers.
std::string avatar(std::initializer_list<int> bytes) {
  std::string t = "\x16";
  for (int b : bytes) t += static_cast<char>(b);
  return t;
}

TEST(Emulator, StreamsGiveCursorAttributeAndCells) {
  struct row {
    const char* what;
    std::string bytes;
    int row, col, attr;
    std::string text;  // expected at (1, 1) of the row below, "" for none
    int text_row = 1;
  };
  // Cursor positions are clipped, not refused: row 30, column 100 becomes (23, 80), since the
  // window ends above the status rows. A move by 0 counts as 1, but a semicolon without digits
  // stores nothing, so ";5H" goes to row 5. A parameter may reach 199; in "1999H" the fourth digit
  // ends the sequence and "9H" is shown as text. Bright yellow on blue is 16 + 14 = 30; reversed
  // it is 6 * 16 + 8 + 1 = 105, because the bright bit stays in place. Blink adds 128.
  const row rows[] = {
      {"plain text", "ABC", 1, 4, 7, "ABC"},
      {"bell, 0 and 127 are characters", "\x07"s + '\0' + "\x7f", 1, 4, 7, "\x07"s + '\0' + "\x7f"},
      {"carriage return", "AB\rC", 1, 2, 7, "CB"},
      {"line feed keeps the column", "A\nB", 2, 3, 7, " B", 2},
      {"backspace blanks the cell it moves onto", "AB\b", 1, 2, 7, "A"},
      {"backspace at the left edge", "\b", 1, 1, 7, ""},
      {"tab from column 1", "\t", 1, 8, 7, ""},
      {"tab from column 8", "1234567\t", 1, 16, 7, "1234567"},
      {"tab stops at the right edge", csi("1;79H") + "\t", 1, 80, 7, ""},
      {"escape and another byte: the byte is shown", "\x1bX", 1, 2, 7, "X"},
      {"cursor position", csi("10;5H"), 10, 5, 7, ""},
      {"cursor position f", csi("10;5f"), 10, 5, 7, ""},
      {"cursor position clipped", csi("30;100H"), 23, 80, 7, ""},
      {"cursor position zeros", csi("5;5H") + csi("0;0H"), 1, 1, 7, ""},
      {"cursor position defaults", csi("5;5H") + csi("H"), 1, 1, 7, ""},
      {"semicolon without digits stores nothing", csi(";5H"), 5, 1, 7, ""},
      {"up", csi("5;10H") + csi("2A"), 3, 10, 7, ""},
      {"up by 0 moves one", csi("5;10H") + csi("0A"), 4, 10, 7, ""},
      {"up stops at the top", csi("5;10H") + csi("9A"), 1, 10, 7, ""},
      {"down", csi("B"), 2, 1, 7, ""},
      {"down stops at the bottom", csi("50B"), 23, 1, 7, ""},
      {"right", csi("5C"), 1, 6, 7, ""},
      {"right stops at the edge", csi("199C"), 1, 80, 7, ""},
      {"left stops at the edge", csi("1;10H") + csi("99D"), 1, 1, 7, ""},
      {"save and restore", csi("5;5H") + csi("s") + csi("1;1H") + csi("u"), 5, 5, 7, ""},
      {"status report is ignored", csi("5;10H") + csi("6n"), 5, 10, 7, ""},
      {"unknown final byte is shown", csi("5x"), 1, 2, 7, "x"},
      {"escape inside a sequence starts a new one", csi("5") + csi("3C"), 1, 4, 7, ""},
      {"fourth digit after 199 ends the sequence", csi("1999H"), 1, 3, 7, "9H"},
      {"199 is still read", csi("199B"), 23, 1, 7, ""},
      {"bright, yellow on blue", csi("1;33;44m"), 1, 1, 30, ""},
      {"reverse of yellow on blue", csi("1;33;44m") + csi("7m"), 1, 1, 105, ""},
      {"blink", csi("5m"), 1, 1, 135, ""},
      {"reset", csi("1;33;44m") + csi("0m"), 1, 1, 7, ""},
      {"no parameter is 0", csi("1;33;44m") + csi("m"), 1, 1, 7, ""},
      {"semicolon alone is no parameter", csi("44m") + csi(";m"), 1, 1, 7, ""},
      {"every ANSI colour maps to its PC colour", csi("31m"), 1, 1, 4, ""},
      {"ANSI cyan background", csi("46m"), 1, 1, 0x37, ""},
      {"unknown rendition", csi("38;2m"), 1, 1, 7, ""},
      {"eleventh parameter is dropped", csi("1;1;1;1;1;1;1;1;1;1;44m"), 1, 1, 15, ""},
      {"parameters past the tenth are dropped", csi("1;1;1;1;1;1;1;1;1;1;44;45;46;m"), 1, 1, 15, ""},
      {"attribute applies to text", csi("1;31mA"), 1, 2, 12, "A"},
      {"form feed: attribute 3, home", "ABC\f", 1, 1, 3, ""},
      {"music is swallowed", csi("MFT120L4CDE\x0e") + "X", 1, 2, 7, "X"},
      {"escape ends music and starts a sequence", csi("MFCDE") + csi("3C"), 1, 4, 7, ""},
      {"M without F: the byte is shown", csi("MX"), 1, 2, 7, "X"},
      {"avatar attribute", avatar({1, 30}), 1, 1, 30, ""},
      {"avatar blink", avatar({1, 30}) + avatar({2}), 1, 1, 158, ""},
      {"avatar position", avatar({8, 5, 10}), 5, 10, 7, ""},
      {"avatar position clipped", avatar({8, 0, 200}), 1, 80, 7, ""},
      {"avatar up, down, left, right", avatar({8, 5, 10}) + avatar({3}) + avatar({3}) + avatar({4}) + avatar({5}) +
                                           avatar({6}) + avatar({6}),
       4, 11, 7, ""},
      {"avatar moves stop at the edges", avatar({3}) + avatar({5}), 1, 1, 7, ""},
      {"unknown avatar command is shown", avatar({'Q'}), 1, 2, 7, "Q"},
      {"avatar escape command starts an escape", avatar({27}) + "[5C", 1, 6, 7, ""},
      {"repeat character", "\x19*\x05", 1, 6, 7, "*****"},
      {"repeat character 0 times", "\x19*\x00"s + "A", 1, 2, 7, "A"},
      {"repeat character wraps", csi("1;78H") + "\x19*\x05", 2, 3, 7, "**", 2},
      {"repeat control byte as character", "\x19\x1b\x02", 1, 3, 7, "\x1b\x1b"},
      {"repeat pattern", avatar({25, 2, 'a', 'b', 3}), 1, 7, 7, "ababab"},
      {"nested repeat pattern", avatar({25, 7, 'x', 22, 25, 2, 'a', 'b', 2, 2}), 1, 11, 7, "xababxabab"},
      {"pattern with a colour change", avatar({25, 4, 22, 1, 12, '#', 2}), 1, 3, 12, "##"},
      {"empty pattern", avatar({25, 0, 9}) + "A", 1, 2, 7, "A"},
      {"longest pattern runs in full", "\x16\x19\xff"s + std::string(255, 'x') + "\xff", 23, 66, 7, std::string(65, 'x'), 23},
  };
  // The repeat rows can be worked out by hand. A pattern is given as length, bytes and count, so
  // the nested one is "x" plus "ab" twice, the whole run twice: 10 characters, leaving column 11.
  // The longest prints 255 * 255 = 65025 characters, which is 812 full rows and 65 more, hence
  // column 66 on row 23.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const local_screen s = run(r.bytes);
    EXPECT_EQ(s.row, r.row);
    EXPECT_EQ(s.col, r.col);
    EXPECT_EQ(s.attribute, r.attr);
    EXPECT_EQ(s.state, parser_state::normal);
    EXPECT_EQ(row_text(s, r.text_row), r.text);
    expect_status_rows_untouched(s);
  }
}

TEST(Emulator, CharactersTakeTheCurrentAttribute) {
  const local_screen s = run("A" + csi("1;33;44m") + "B" + avatar({1, 0x4e}) + "C");
  EXPECT_EQ(cell_at(s, 1, 1), (screen_cell{'A', 7}));
  EXPECT_EQ(cell_at(s, 1, 2), (screen_cell{'B', 30}));
  EXPECT_EQ(cell_at(s, 1, 3), (screen_cell{'C', 0x4e}));
}

TEST(Emulator, LastColumnWrapsAndTheBottomLineScrollsTheWindowOnly) {
  // The 80 A's fill row 23, so B needs a new line: the window moves up once, TOP is lost, SECOND
  // reaches row 1 and the A's row 22. Background 44 makes the attribute 0x17 = 23.
  const local_screen s = run("TOP\r\nSECOND" + csi("23;1H") + csi("44m") + std::string(80, 'A') + "B");
  EXPECT_EQ(row_text(s, 1), "SECOND");
  EXPECT_EQ(row_text(s, 22), std::string(80, 'A'));
  EXPECT_EQ(row_text(s, 23), "B");
  EXPECT_EQ(cell_at(s, 23, 2), (screen_cell{' ', 23})) << "the new line is blank in the current attribute";
  EXPECT_EQ(s.row, 23);
  EXPECT_EQ(s.col, 2);
  expect_status_rows_untouched(s);
}

TEST(Emulator, ClearsStayInsideTheWindow) {
  struct row {
    const char* what;
    std::string clear;
    std::uint8_t attr;
  };
  // Both J forms clear the whole window and blank it in the current attribute, 23; a form feed
  // sets the attribute to 3 and blanks the cells in that.
  const row rows[] = {
      {"ESC [2J", csi("2J"), 23},
      {"ESC [J, any parameter", csi("0J"), 23},
      {"form feed", "\f", 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    local_screen s = run(csi("44m") + "text" + csi("23;70H") + "more");
    emulate_text(s, r.clear);
    for (int row = 1; row <= 23; ++row)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(cell_at(s, row, c), (screen_cell{' ', r.attr})) << row << "," << c;
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 1);
    expect_status_rows_untouched(s);
  }
}

TEST(Emulator, ClearToLineEnd) {
  for (const std::string& clear : {csi("K"), avatar({7})}) {
    // The cursor is at column 4 when the clear comes, so columns 4 to 80 turn blank in attribute
    // 4, and column 3 keeps its letter and attribute 7.
    local_screen s = run("ABCDEFGH\r\nNEXT" + csi("1;4H") + csi("31m"));
    emulate_text(s, clear);
    EXPECT_EQ(row_text(s, 1), "ABC");
    EXPECT_EQ(cell_at(s, 1, 4).attr, 4);
    EXPECT_EQ(cell_at(s, 1, 80).attr, 4);
    EXPECT_EQ(cell_at(s, 1, 3).attr, 7);
    EXPECT_EQ(row_text(s, 2), "NEXT");
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 4);
  }
}

TEST(Emulator, MonochromeKeepsColoursButNotBrightOrReverse) {
  local_screen s = fresh_screen();
  s.monochrome = true;
  // Colour codes have no effect on a monochrome screen, so 7 stays. Bright and blink still add up,
  // 7 + 8 + 128 = 143, and reverse gives 0x70.
  emulate_text(s, csi("31;44m"));
  EXPECT_EQ(s.attribute, 7);
  emulate_text(s, csi("1;5m"));
  EXPECT_EQ(s.attribute, 143);
  emulate_text(s, csi("0;7m"));
  EXPECT_EQ(s.attribute, 0x70);
}

TEST(Emulator, AvatarSwitchOffShowsControlBytes) {
  local_screen s = fresh_screen();
  s.avatar_enabled = false;
  emulate_text(s, avatar({1, 30}) + "\x19*\x05");
  EXPECT_EQ(row_text(s, 1), "\x16\x01\x1e\x19*\x05");
  EXPECT_EQ(s.attribute, 7);
  EXPECT_EQ(s.col, 7);
}

// Five lines of ten letters, A to E, at the top of the window.
local_screen lettered() {
  local_screen s = fresh_screen();
  for (char c = 'A'; c <= 'E'; ++c) emulate_text(s, std::string(10, c) + "\r\n");
  // The cursor waits at (10, 10), clear of the letters, and the attribute differs from theirs, so
  // a moved cursor or a wrong blank colour shows.
  emulate_text(s, avatar({8, 10, 10}) + avatar({1, 0x1e}));
  return s;
}

TEST(Emulator, AvatarAreaScrolls) {
  struct row {
    const char* what;
    std::string command;
    std::vector<std::string> lines;  // rows 1-5
    int blank_row;                   // a row whose column 3 came in blank
  };
  // The parameters are the line count and two corners as row and column: 1, 2, 3, 4, 6 scrolls
  // rows 2 to 4 of columns 3 to 6 by one. Going up, row 2 takes the C's, row 3 the D's, and row 4
  // comes in blank. A count of 0, or one above the height of the area, blanks it entirely. Corners
  // 0, 0 and 200, 200 are clipped to the 23 by 80 window.
  const row rows[] = {
      {"up one", avatar({10, 1, 2, 3, 4, 6}), {"AAAAAAAAAA", "BBCCCCBBBB", "CCDDDDCCCC", "DD    DDDD", "EEEEEEEEEE"}, 4},
      {"down one", avatar({11, 1, 2, 3, 4, 6}), {"AAAAAAAAAA", "BB    BBBB", "CCBBBBCCCC", "DDCCCCDDDD", "EEEEEEEEEE"}, 2},
      {"corners in either order", avatar({10, 1, 4, 6, 2, 3}), {"AAAAAAAAAA", "BBCCCCBBBB", "CCDDDDCCCC", "DD    DDDD", "EEEEEEEEEE"}, 4},
      {"0 lines is all the caller lines", avatar({10, 0, 2, 3, 4, 6}), {"AAAAAAAAAA", "BB    BBBB", "CC    CCCC", "DD    DDDD", "EEEEEEEEEE"}, 3},
      {"more lines than the area", avatar({11, 9, 2, 3, 4, 6}), {"AAAAAAAAAA", "BB    BBBB", "CC    CCCC", "DD    DDDD", "EEEEEEEEEE"}, 3},
      {"corners clipped into the window", avatar({10, 2, 0, 0, 200, 200}), {"CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "", ""}, 23},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    local_screen s = lettered();
    emulate_text(s, r.command);
    for (int line = 1; line <= 5; ++line) EXPECT_EQ(row_text(s, line), r.lines[static_cast<std::size_t>(line - 1)]) << line;
    EXPECT_EQ(cell_at(s, r.blank_row, 3), (screen_cell{' ', 0x1e})) << "blank in the current attribute";
    EXPECT_EQ(s.row, 10) << "area commands leave the cursor";
    EXPECT_EQ(s.col, 10);
    expect_status_rows_untouched(s);
  }
}

TEST(Emulator, AvatarAreaFills) {
  struct row {
    const char* what;
    std::string command;
    std::vector<std::string> lines;  // rows 2-4
    std::uint8_t attr;               // of (3, 4)
  };
  // The area starts at the cursor, and its two counts are one less than its height and width: 1, 2
  // covers 2 rows by 3 columns, and 0, 0 a single cell. Cell (3, 4) lies inside each of the three
  // areas.
  const row rows[] = {
      {"blank 2 x 3", avatar({8, 2, 3}) + avatar({12, 0x47, 1, 2}), {"BB   BBBBB", "CC   CCCCC", "DDDDDDDDDD"}, 0x47},
      {"blank one cell", avatar({8, 3, 4}) + avatar({12, 0x47, 0, 0}), {"BBBBBBBBBB", "CCC CCCCCC", "DDDDDDDDDD"}, 0x47},
      {"fill 3 x 2 with #", avatar({8, 2, 3}) + avatar({13, 0x2a, '#', 2, 1}), {"BB##BBBBBB", "CC##CCCCCC", "DD##DDDDDD"}, 0x2a},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    local_screen s = lettered();
    emulate_text(s, r.command);
    for (int line = 2; line <= 4; ++line) EXPECT_EQ(row_text(s, line), r.lines[static_cast<std::size_t>(line - 2)]) << line;
    EXPECT_EQ(cell_at(s, 3, 4).attr, r.attr);
    EXPECT_EQ(s.attribute, 0x1e) << "the current attribute stays";
  }
}

TEST(Emulator, AvatarFillIsClippedToTheWindow) {
  local_screen s = fresh_screen();
  // 9, 9 asks for 10 rows by 10 columns, but from (22, 79) only 2 by 2 fit into the window; the
  // rest is dropped without scrolling or wrapping.
  emulate_text(s, avatar({8, 22, 79}) + avatar({13, 0x2a, '#', 9, 9}));
  EXPECT_EQ(row_text(s, 22), std::string(78, ' ') + "##");
  EXPECT_EQ(row_text(s, 23), std::string(78, ' ') + "##");
  EXPECT_EQ(row_text(s, 21), "");
  expect_status_rows_untouched(s);
  EXPECT_EQ(s.row, 22);
  EXPECT_EQ(s.col, 79);
}

TEST(Emulator, InsertModeShiftsTheLineRight) {
  local_screen s = run("ABCDE" + avatar({8, 1, 2}) + avatar({9}) + "XY");
  EXPECT_EQ(row_text(s, 1), "AXYBCDE");
  EXPECT_TRUE(s.insert_mode);
  EXPECT_EQ(s.col, 4);

  // The cell in the last column is lost.
  s = run(std::string(79, '.') + "Z" + avatar({8, 1, 1}) + avatar({9}) + "<");
  EXPECT_EQ(row_text(s, 1), "<" + std::string(79, '.'));
  expect_status_rows_untouched(s);
}

TEST(Emulator, InsertModeEndsOnAvatarCommandsOnly) {
  struct row {
    const char* what;
    std::string between;
    bool still_inserting;
    std::string line;
  };
  // Each stream in between leaves the cursor at column 2, where X meets B: "AXC" means it
  // overwrote, "AXBC" that it was still inserted. Down comes before up because an up from row 1
  // would not move, and the down would then leave the row. Delete pulls C onto column 2, so X
  // replaces it and "AX" remains.
  const row rows[] = {
      {"attribute", avatar({1, 7}), false, "AXC"},
      {"blink", avatar({2}) + avatar({1, 7}), false, "AXC"},
      {"right, left", avatar({6}) + avatar({5}), false, "AXC"},
      {"up, down", avatar({4}) + avatar({3}), false, "AXC"},
      {"clear to end", avatar({7}), false, "AX"},
      {"position", avatar({8, 1, 2}), false, "AXC"},
      {"area scroll", avatar({11, 1, 20, 1, 20, 1}), false, "AXC"},
      {"area blank", avatar({12, 7, 0, 0}) + avatar({8, 1, 2}), false, "AXC"},
      {"area fill", avatar({13, 7, '#', 0, 0}), false, "AXC"},
      {"delete", avatar({14}), false, "AX"},
      {"repeat pattern", avatar({25, 0, 1}), true, "AXBC"},
      {"unknown command", avatar({27}) + "[1;2H", true, "AXBC"},
      {"ANSI sequence", csi("1;2H"), true, "AXBC"},
      {"repeat character", "\x19-\x00"s, true, "AXBC"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const local_screen s = run("ABC" + avatar({8, 1, 2}) + avatar({9}) + r.between + "X");
    EXPECT_EQ(s.insert_mode, r.still_inserting);
    EXPECT_EQ(row_text(s, 1), r.line);
  }
}

TEST(Emulator, DeleteCharacterPullsTheLineLeft) {
  // Deleting at column 2 moves Z from column 80 to 79, and the freed cell takes the current
  // attribute, not that of the text.
  const local_screen s = run(std::string(79, '.') + "Z" + avatar({8, 1, 2}) + avatar({1, 0x1e}) + avatar({14}));
  EXPECT_EQ(row_text(s, 1), std::string(78, '.') + "Z");
  EXPECT_EQ(cell_at(s, 1, 80), (screen_cell{' ', 0x1e}));
  EXPECT_EQ(s.col, 2);
  expect_status_rows_untouched(s);
}

// Patterns nested ten deep, each repeated 255 times: expanded in full this
// would be 255^10 bytes.
TEST(Emulator, HostileNestedPatternsEndAndLeaveTheParserReady) {
  std::string pattern = "z";
  // Each level wraps the pattern in four more bytes, so the length written goes 1, 5, 9 and so on
  // up to 37 and fits its single byte.
  for (int depth = 0; depth < 10; ++depth)
    pattern = "\x16\x19"s + static_cast<char>(pattern.size()) + pattern + static_cast<char>(255);
  // The position command makes the test independent of where the flood leaves the cursor, and it
  // shows that the next command is parsed as one.
  local_screen s = run(pattern + avatar({8, 1, 1}) + "OK");
  EXPECT_EQ(row_text(s, 1).substr(0, 2), "OK");
  EXPECT_EQ(s.state, parser_state::normal);
  EXPECT_EQ(s.repeat_depth, 0);
  expect_status_rows_untouched(s);
}

// A pattern that ends inside a command leaves the rest of it to the stream
// that follows, as on the caller's terminal.
TEST(Emulator, PatternEndingInsideASequenceContinuesIntoTheStream) {
  // The pattern is x, ESC and "[", run once. x moves the cursor to column 2, and "5C" from the
  // stream completes the sequence: 2 + 5 = 7.
  const local_screen s = run(avatar({25, 3, 'x', 27, '[', 1}) + "5C");
  EXPECT_EQ(row_text(s, 1), "x");
  EXPECT_EQ(s.col, 7);
}

// emulate_text must do exactly what emulate does byte by byte, also when
// the text comes in pieces that end anywhere inside a sequence, with AVATAR
// on and off; no stream may move the cursor out of the window or touch the
// status rows.
TEST(Emulator, TextAndByteFeedsAgreeOnRandomStreams) {
  // Some pieces are incomplete, such as a lone ESC, 0x16 or 0x19, so the piece drawn next is read
  // as the rest of their sequence.
  const std::string pieces[] = {"Hello, caller ", "\r\n", "\b", "\t", "\f", "\x07", csi("1;33;44m"), csi("0m"),
                                csi("7m"), csi("12;70H"), csi("5A"), csi("30B"), csi("K"), csi("2J"), csi("s"),
                                csi("u"), csi("1999"), "\x1b", "\x1b[", csi("MFabc\x0e"), csi("Mx"), avatar({9}), avatar({14}),
                                avatar({8, 23, 75}), avatar({10, 2, 1, 1, 23, 80}), avatar({11, 0, 3, 3, 9, 9}),
                                avatar({12, 0x47, 3, 30}), avatar({13, 0x2a, '#', 30, 3}), avatar({25, 3, 'a', 10, 'b', 4}),
                                "\x19=\x50", "\x16", "\x19", std::string(100, 'W'), "\x7f\xfe\xb0"};
  // The fixed seed keeps the streams the same from run to run, so a reported stream number can be
  // reproduced with the same standard library.
  std::mt19937 random(20240305);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<std::size_t> piece_length(1, 40);
  for (int stream = 0; stream < 100; ++stream) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += pieces[pick(random)];
    local_screen by_text = fresh_screen();
    local_screen by_pieces = fresh_screen();
    local_screen by_byte = fresh_screen();
    // The three screens must share the switch, or they would parse differently; even streams run
    // with AVATAR, odd ones without.
    by_text.avatar_enabled = by_pieces.avatar_enabled = by_byte.avatar_enabled = stream % 2 == 0;
    emulate_text(by_text, bytes);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::min(piece_length(random), bytes.size() - at);
      emulate_text(by_pieces, std::string_view(bytes).substr(at, n));
      at += n;
    }
    for (char c : bytes) {
      emulate(by_byte, static_cast<std::uint8_t>(c));
      // Checked after each byte, because a cursor that strays and comes back would go unnoticed at
      // the end of the stream.
      ASSERT_TRUE(by_byte.row >= 1 && by_byte.row <= 23 && by_byte.col >= 1 && by_byte.col <= 80);
    }
    for (const local_screen* fed : {&by_text, &by_pieces}) {
      ASSERT_EQ(fed->cells, by_byte.cells) << "stream " << stream;
      ASSERT_EQ(fed->row, by_byte.row);
      ASSERT_EQ(fed->col, by_byte.col);
      ASSERT_EQ(fed->attribute, by_byte.attribute);
      ASSERT_EQ(fed->state, by_byte.state);
      ASSERT_EQ(fed->insert_mode, by_byte.insert_mode);
    }
    // The cells of the three screens were just found equal, so checking one covers the others.
    expect_status_rows_untouched(by_text);
  }
}

TEST(Emulator, ResetKeepsCellsAndSwitches) {
  local_screen s = run("ABC" + csi("1;31m") + avatar({9}) + csi("5;5H") + csi("s") + "\x1b[12");
  s.avatar_enabled = false;
  s.monochrome = true;
  const auto before = s.generation;
  reset_emulator(s);
  EXPECT_EQ(row_text(s, 1), "ABC");
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(s.saved_row, 1);
  EXPECT_EQ(s.saved_col, 1);
  EXPECT_EQ(s.attribute, 7);
  EXPECT_EQ(s.state, parser_state::normal);
  EXPECT_FALSE(s.insert_mode);
  EXPECT_FALSE(s.avatar_enabled);
  EXPECT_TRUE(s.monochrome);
  EXPECT_GT(s.generation, before);
  // If ESC [12 were still pending, H would complete it as a cursor position and no letter would
  // appear.
  emulate_text(s, "H");
  EXPECT_EQ(row_text(s, 1), "HBC") << "the unfinished sequence is gone";
}

TEST(Emulator, GenerationMovesWithCellsAndCursor) {
  local_screen s = fresh_screen();
  // Cursor moves count as well as cell writes: "\r" changes no cell, yet the generation has to
  // rise, or code comparing generations would miss the move.
  for (const std::string& bytes : {"A"s, csi("5;5H"), "\r"s, avatar({13, 7, '#', 1, 1}), "\n"s}) {
    const auto before = s.generation;
    emulate_text(s, bytes);
    EXPECT_GT(s.generation, before) << bytes;
  }
}

TEST(StatusCells, DirectWritesAreCutAtTheLastColumn) {
  local_screen s = fresh_screen();
  const auto before = s.generation;
  write_cells(s, 24, 78, "ABCDE", 0x4f);
  EXPECT_EQ(cell_at(s, 24, 77), (screen_cell{'=', 0x1f}));
  EXPECT_EQ(cell_at(s, 24, 78), (screen_cell{'A', 0x4f}));
  EXPECT_EQ(cell_at(s, 24, 80), (screen_cell{'C', 0x4f}));
  EXPECT_EQ(cell_at(s, 25, 1), (screen_cell{'-', 0x70})) << "no wrap into the next row";
  EXPECT_GT(s.generation, before);
  EXPECT_EQ(s.row, 1) << "the cursor stays";
  EXPECT_EQ(s.col, 1);

  // Control bytes are cells like any other; out-of-range rows are ignored.
  write_cells(s, 25, 1, "\x1b[2J", 0x70);
  // Direct writes bypass the parser, so ESC is stored as a cell and the clear it spells does not
  // happen.
  EXPECT_EQ(cell_at(s, 25, 1).ch, 0x1b);
  write_cells(s, 26, 1, "X", 7);
  write_cells(s, 0, 1, "X", 7);
  clear_row(s, 26, 7);

  clear_row(s, 24, 0x30);
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(cell_at(s, 24, c), (screen_cell{' ', 0x30}));
  EXPECT_EQ(cell_at(s, 25, 1).ch, 0x1b);

  // This clear covers the status rows as well, unlike the clears a stream can ask for.
  clear_whole_screen(s);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(cell_at(s, r, c), (screen_cell{' ', 7}));
}

}  // namespace
}  // namespace vel
