// Caller output: the exact bytes of colour changes, cursor moves and screen
// clears in each emulation, one write per text, and local mode.
#include <gtest/gtest.h>

#include "door_rig.h"

namespace vel::test {
namespace {

using writes_list = std::vector<std::string>;

// Attributes pack the foreground in the low four bits and the background times 16 above it, so 14
// + 16 is yellow on blue.
struct colour_case {
  const char* name;
  int emulation;
  int start_attribute;
  int fg, bg;
  writes_list expected;
  int attribute_after;
};

TEST(SetColour, SendsOnlyWhatTheChangeNeedsAsSeparateTexts) {
  // In ANSI, brightness is taken away by a reset, which also loses the background. Going from 11
  // on 1 to 3 on 1 therefore sends the reset, the foreground and the unchanged blue again, while
  // 14 on 1 to 7 on 0 needs no background code. The digits differ from the PC's order: blue 1
  // becomes 44 and red 4 becomes 41. AVATAR carries the whole attribute in one byte, 14 + 16 =
  // 0x1e.
  const colour_case cases[] = {
      {"ansi bright on blue from 7", 1, 7, 15, 1, {"\x1b[1m", "\x1b[37m", "\x1b[44m"}, 31},
      {"ansi reset drops the background", 1, 14 + 16, 7, 0, {"\x1b[0m", "\x1b[37m"}, 7},
      {"ansi background only", 1, 7, 7, 4, {"\x1b[41m"}, 0x47},
      {"ansi dim to dim", 1, 7, 2, 0, {"\x1b[32m"}, 2},
      {"ansi reset then background again", 1, 11 + 16, 3, 1, {"\x1b[0m", "\x1b[36m", "\x1b[44m"}, 0x13},
      {"ansi no change", 1, 7, 7, 0, {}, 7},
      {"avatar", 2, 7, 14, 1, {std::string("\x16\x01\x1e", 3)}, 30},
      {"avatar no change", 2, 30, 14, 1, {}, 30},
      {"ascii sends nothing", 0, 7, 15, 1, {}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    door_rig rig(c.emulation);
    // Setting the attribute directly puts the starting colour in place without writing bytes that
    // would mix with the expected ones.
    rig.door.screen.attribute = static_cast<std::uint8_t>(c.start_attribute);
    set_colour(rig.door, c.fg, c.bg);
    EXPECT_EQ(rig.writes(), c.expected);
    EXPECT_EQ(rig.door.screen.attribute, c.attribute_after);
    // The same call again sends nothing.
    set_colour(rig.door, c.fg, c.bg);
    // Reading the writes also empties the list, so this sees just the second call. That call finds
    // the attribute already as asked.
    EXPECT_TRUE(rig.writes().empty());
  }
}

struct cursor_case {
  const char* name;
  int emulation;
  int from_row, from_col;
  int row, col;
  writes_list expected;
};

TEST(MoveCursor, UsesEachEmulationsCodes) {
  // An ASCII caller is moved with line ends and blanks. From row 1 to row 5 takes four line ends,
  // each its own write, and then ten blanks from column 1. On the same row, going from column 4 to
  // 6 takes 6 - 4 + 1 = 3 blanks. AVATAR sends row and column as raw bytes, 12 being 0x0c.
  const cursor_case cases[] = {
      {"ansi", 1, 1, 1, 12, 3, {"\x1b[12;3H"}},
      {"avatar", 2, 1, 1, 12, 3, {std::string("\x16\x08\x0c\x03", 4)}},
      {"ascii down and right", 0, 1, 1, 5, 10, {"\r\n", "\r\n", "\r\n", "\r\n", std::string(10, ' ')}},
      {"ascii same row", 0, 3, 4, 3, 6, {std::string(3, ' ')}},
      // An ASCII caller cannot be moved up or left.
      {"ascii up and left", 0, 8, 20, 2, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    door_rig rig(c.emulation);
    rig.door.screen.row = c.from_row;
    rig.door.screen.col = c.from_col;
    move_cursor(rig.door, c.row, c.col);
    EXPECT_EQ(rig.writes(), c.expected);
  }
}

TEST(MoveCursor, AsciiEndsOneColumnRightOfTheTarget) {
  door_rig rig(0);
  move_cursor(rig.door, 5, 10);
  EXPECT_EQ(rig.door.screen.row, 5);
  // Ten blanks written from column 1 end in column 11. The tracked column must follow the blanks
  // really sent, not the column asked for.
  EXPECT_EQ(rig.door.screen.col, 11);
}

TEST(ClearScreen, ClearsBothScreensAndRedrawsTheStatusRows) {
  struct clear_case {
    int emulation;
    std::string expected;
    int attribute_after;
  };
  // The attribute left behind depends on the emulation: the ANSI codes begin with a reset and
  // leave 7, while a form feed leaves 3.
  const clear_case cases[] = {{1, "\x1b[0m\x1b[2J\x1b[H", 7}, {2, "\f", 3}, {0, "\f", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emulation);
    door_rig rig(c.emulation);
    show_text(rig.door, "junk on the screen");
    // Throws away the write made by the junk text, so that the check below sees what clearing
    // sends.
    rig.writes();
    // Blanks the lower status row first. Without this the name could still be there from before,
    // and the check would not prove a redraw.
    clear_row(rig.door.screen, 25, 7);
    clear_screen(rig.door);
    EXPECT_EQ(rig.writes(), writes_list{c.expected});
    EXPECT_EQ(rig.door.screen.attribute, c.attribute_after);
    EXPECT_EQ(row_text(rig.door.screen, 1), std::string(80, ' '));
    EXPECT_EQ(row_text(rig.door.screen, 25).substr(1, 10), "John Smith");
    EXPECT_EQ(row_text(rig.door.screen, 24).substr(0, 8), "Velmoran");
  }
}

TEST(ShowText, OneWritePerTextMirroredOnTheLocalScreen) {
  door_rig rig(1);
  show_text(rig.door, "Hello ");
  show_line(rig.door, "caller");
  // show_line sends its text and the line end as one write, not two.
  EXPECT_EQ(rig.writes(), (writes_list{"Hello ", "caller\r\n"}));
  EXPECT_EQ(row_text(rig.door.screen, 1).substr(0, 12), "Hello caller");
  EXPECT_EQ(rig.door.screen.row, 2);
  EXPECT_EQ(rig.door.screen.col, 1);
}

TEST(ShowText, LocalModeChangesOnlyTheLocalScreen) {
  door_rig rig(1, true);
  show_line(rig.door, "x");
  set_colour(rig.door, 15, 1);
  EXPECT_TRUE(rig.writes().empty());
  EXPECT_EQ(cell_at(rig.door.screen, 1, 1).ch, 'x');
  // The local attribute changes although no colour code goes out: 15 + 1 * 16 = 31.
  EXPECT_EQ(rig.door.screen.attribute, 31);
}

TEST(ShowText, DroppedOnceTheCarrierIsGone) {
  door_rig rig(1);
  rig.hang_up_caller();
  show_text(rig.door, "into the void");  // must neither block nor fail
  show_text(rig.door, "and again");
  // With the carrier gone the text still reaches the local screen, and the second text carries on
  // where the first ended.
  EXPECT_EQ(row_text(rig.door.screen, 1).substr(0, 22), "into the voidand again");
}

TEST(ShowText, RefreshesTheRemainingTimeField) {
  door_rig rig(1);
  rig.door.time_allowance = 300;
  rig.door.start_time = rig.units() - 1;  // 299 units left: 4 whole minutes
  show_text(rig.door, "x");
  // A started minute counts as a minute, so 299 units show as 5.
  EXPECT_EQ(row_text(rig.door.screen, 25).substr(71, 8), " 5 min. ");
  // Moves the clock on by about a minute. The field changes with the next text shown, which is why
  // another show_text follows.
  rig.ticks += 18 * 60;
  show_text(rig.door, "y");
  EXPECT_EQ(row_text(rig.door.screen, 25).substr(71, 9), " 4 min.  ");
}

}  // namespace
}  // namespace vel::test
