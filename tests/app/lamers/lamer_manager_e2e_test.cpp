// LAMER mode run for real: the caller on a socket, the clock sped up, the
// menu, the listing with its pages, adding and removing behind passwords.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/caller_screen.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;
using test::wait_for_count;

const std::string add_password = "ADDME";
const std::string remove_password = "TAKEOUT";

struct lamer_node {
  temp_dir dir;
  explicit lamer_node(const std::string& max_attempts = "3", const std::string& header_lines = "8") {
    std::vector<std::string> settings = test::default_settings_lines();
    settings[21] = header_lines;  // lamer_list_header_lines
    settings[12] = "*";           // password_mask_char
    settings[13] = max_attempts;  // max_password_attempts
    settings[18] = add_password;
    settings[19] = remove_password;
    test::write_check_node(dir, {}, settings);
    test::write_lamer_screens(dir);
  }
  std::string log() const { return dir.read("VELMORAN.LOG"); }
};

// Starts LAMER mode and passes the title screen.
void enter_menu(door_process& door) {
  ASSERT_TRUE(door.wait_for("TITLE SCREEN"));
  door.send(" ");
  ASSERT_TRUE(door.wait_for("MAIN MENU"));
}

void leave(door_process& door) {
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

// From the title screen to the name field of the remove function.
void open_remove_field(door_process& door) {
  enter_menu(door);
  door.send("2");
  ASSERT_TRUE(door.wait_for("REMOVE SCREEN"));
  door.send(remove_password + "\r");
  ASSERT_TRUE(door.wait_for("Password Correct - Enter Name Below."));
}

run_options lamer_mode(const lamer_node& node) {
  run_options options;
  options.mode = "LAMER";
  options.args = {node.dir.file("DOOR.SYS")};
  return options;
}

TEST(LamerManagerRun, MenuKeysHelpAndLeaving) {
  lamer_node node;
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  enter_menu(door);
  door.send("x7");  // not menu keys: no redraw
  door.send("4");
  ASSERT_TRUE(door.wait_for("HELP SCREEN"));
  EXPECT_EQ(count_of(door.output(), "MAIN MENU"), 1u);
  door.send("k");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
  EXPECT_NE(door.output().find("Velmoran 2.72/Professional"), std::string::npos);
  leave(door);
  std::string log = node.log();
  for (const char* entry : {"Velmoran Lamer Killer Executed.", "User Online (Full Name): John Smith", "User Viewed The Help File",
                            "Velmoran Exited.."})
    EXPECT_NE(log.find(entry), std::string::npos) << entry;
}

TEST(LamerManagerRun, ListingPagesWithMoreAndStopsOnNo) {
  lamer_node node;
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i) {
    names.push_back("LAMER NUMBER " + std::string(1, static_cast<char>('A' + i - 1)));
    if (i == 3) names.push_back("");   // blank lines are neither shown nor counted
    if (i == 5) names.push_back(" ");
  }
  node.dir.write("LAMERS.CTL", crlf(names));
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  enter_menu(door);

  door.send("3");
  ASSERT_TRUE(door.wait_for("More(Y/n): "));
  std::string first_page = door.output();
  EXPECT_NE(first_page.find("Lamer Number O"), std::string::npos);   // the 15th name
  EXPECT_EQ(first_page.find("Lamer Number P"), std::string::npos);   // the 16th waits for More
  std::size_t more_at = door.output().size();
  door.send("x");  // ignored
  door.send("\r");
  ASSERT_TRUE(door.wait_for("Press Any Key To Continue.."));
  // The next page comes on a listing area (the header's row 8 to row 23)
  // with the first page's names and the More prompt gone.
  const test::caller_screen next_page = test::screen_when(door.output(), "Press Any Key To Continue..", more_at);
  EXPECT_EQ(next_page.text_at(8, 1, 14), "Lamer Number P") << next_page.picture();
  EXPECT_EQ(next_page.text_at(12, 1, 15), "Lamer Number T ");
  EXPECT_EQ(next_page.text_at(14, 1, 27), "Press Any Key To Continue..");
  for (int row : {13, 15, 16, 17, 18, 19, 20, 21, 22, 23})
    EXPECT_EQ(next_page.row(row), std::string(80, ' ')) << "row " << row << "\n" << next_page.picture();
  EXPECT_NE(door.output().find("Lamer Number T"), std::string::npos);
  EXPECT_EQ(count_of(door.output(), "More(Y/n): "), 1u);
  door.send(" ");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));

  // A second listing is decided by its own answer.
  door.send("3");
  ASSERT_TRUE(wait_for_count(door, "More(Y/n): ", 2));
  door.send("n");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 3));
  EXPECT_EQ(count_of(door.output(), "Press Any Key To Continue.."), 1u);
  leave(door);
  EXPECT_EQ(count_of(node.log(), "User Viewed The Lamer Listing"), 2u);
}

TEST(LamerManagerRun, HeaderOfTwentyThreeLinesAsksMoreBeforeEveryName) {
  lamer_node node("3", "22.5");  // rounded to 23
  node.dir.write("LAMERS.CTL", crlf({"FIRST LAMER", "SECOND LAMER"}));
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  enter_menu(door);
  door.send("3");
  ASSERT_TRUE(door.wait_for("More(Y/n): "));
  EXPECT_EQ(door.output().find("First Lamer"), std::string::npos);
  door.send("y");
  ASSERT_TRUE(wait_for_count(door, "More(Y/n): ", 2));
  EXPECT_NE(door.output().find("First Lamer"), std::string::npos);
  EXPECT_EQ(door.output().find("Second Lamer"), std::string::npos);
  door.send("Y");
  ASSERT_TRUE(door.wait_for("Press Any Key To Continue.."));
  EXPECT_NE(door.output().find("Second Lamer"), std::string::npos);
  door.send("\r");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
  leave(door);
}

// A hand-edited header length keeps its arithmetic whatever it holds: the
// first page runs from that row to row 22, and the next page's area is
// blanked from that row to the screen length (23) with the cursor on it.
TEST(LamerManagerRun, EveryHeaderLengthKeepsItsRowArithmetic) {
  struct row {
    const char* header;
    std::size_t first_page;  // names before the first More prompt
    const char* cursor;      // where the next page starts
    std::size_t blank_rows;
  };
  const row rows[] = {
      {"8", 15, "\x1b[8;1H", 16},
      {"0", 23, "\x1b[0;1H", 24},
      {"-2", 25, "\x1b[-2;1H", 26},
      {"30", 0, "\x1b[30;1H", 0},
  };
  std::vector<std::string> names;
  for (int i = 10; i < 40; ++i) names.push_back("NAME " + std::to_string(i));
  for (const row& r : rows) {
    SCOPED_TRACE(r.header);
    lamer_node node("3", r.header);
    node.dir.write("LAMERS.CTL", crlf(names));
    door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
    enter_menu(door);
    door.send("3");
    ASSERT_TRUE(door.wait_for("More(Y/n): "));
    const std::size_t more_at = door.output().find("More(Y/n): ");
    EXPECT_EQ(count_of(door.output(), "Name "), r.first_page);
    door.send("\r");
    ASSERT_TRUE(door.wait_for_from(more_at, "Name " + std::to_string(10 + r.first_page)));
    const std::string next_page = door.output().substr(more_at);
    const std::size_t cleared_at = next_page.find(r.cursor);
    ASSERT_NE(cleared_at, std::string::npos) << next_page;
    const std::size_t name_at = next_page.find("Name ");
    const std::string area = next_page.substr(cleared_at, name_at - cleared_at);
    EXPECT_EQ(count_of(area, std::string(76, ' ')), r.blank_rows);
    EXPECT_EQ(count_of(area, r.cursor), 2u) << "the cursor goes back to the header's row";
    door.send("n");
    ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2)) << door.output();
    leave(door);
  }
}

TEST(LamerManagerRun, ListingOfAnEmptyListSaysNoLamersFound) {
  lamer_node node;
  node.dir.write("LAMERS.CTL", "");
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  enter_menu(door);
  door.send("3");
  ASSERT_TRUE(door.wait_for("No Lamers Found.."));
  ASSERT_TRUE(door.wait_for("Press Any Key To Continue.."));
  door.send("a");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
  leave(door);
  EXPECT_FALSE(node.dir.exists("LAMERS.CTL"));  // the empty file is deleted by the presence test
}

TEST(LamerManagerRun, AddingStoresTheNameUpperCasedAndLogsItCapitalised) {
  lamer_node node;
  node.dir.write("LAMERS.CTL", crlf({"A. LAMER"}));
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  enter_menu(door);
  door.send("1");
  ASSERT_TRUE(door.wait_for("ADD SCREEN"));
  door.send("addme\r");  // letter case is ignored
  ASSERT_TRUE(door.wait_for("Password Correct - Enter Name Below."));
  // Control bytes never reach the list or the log; DEL takes back the typo
  // as Backspace does, and an arrow key is no text.
  door.send(" joe\x01 o'\nbrx\x7f\x1b[Dien\r");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
  leave(door);
  EXPECT_EQ(node.dir.read("LAMERS.CTL"), crlf({"A. LAMER", " JOE O'BRIEN"}));
  EXPECT_NE(door.output().find("brx\b \bien"), std::string::npos) << door.output();
  std::string log = node.log();
  EXPECT_NE(log.find("Add-A-Lamer Menu Entered"), std::string::npos);
  EXPECT_NE(log.find("User Added  Joe O'Brien To The Lamer Listing"), std::string::npos);
  // The password is shown masked and never written anywhere.
  EXPECT_NE(door.output().find("*****"), std::string::npos);
  EXPECT_EQ(door.output().find("addme"), std::string::npos);
  EXPECT_EQ(log.find("addme"), std::string::npos);
}

TEST(LamerManagerRun, RemovingMatchesTrimmedNamesInAnyCase) {
  lamer_node node;
  node.dir.write("LAMERS.CTL", crlf({"FRED BLOGGS", " Fred bLoggs", "FRED  BLOGGS", "", "OTHER ONE", "fred bloggs "}));
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  open_remove_field(door);
  door.send("  fred bloggs \r");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
  leave(door);
  EXPECT_EQ(node.dir.read("LAMERS.CTL"), crlf({"FRED  BLOGGS", "", "OTHER ONE"}));
  EXPECT_FALSE(node.dir.exists("LAMERS.NEW"));
  EXPECT_NE(node.log().find("User Has Removed   Fred Bloggs  From The Lamer List"), std::string::npos);
}

TEST(LamerManagerRun, AddPasswordDoesNotOpenRemovalAndAttemptsRunOut) {
  lamer_node node;
  const std::string list = crlf({"FRED BLOGGS"});
  node.dir.write("LAMERS.CTL", list);
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  enter_menu(door);
  door.send("2");
  ASSERT_TRUE(door.wait_for("REMOVE SCREEN"));
  for (int attempt = 1; attempt <= 3; ++attempt) door.send(add_password + "\r");
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
  EXPECT_EQ(door.output().find("Password Correct"), std::string::npos);

  // The menu gives the full number of attempts again: two wrong, one right.
  door.send("2");
  ASSERT_TRUE(wait_for_count(door, "REMOVE SCREEN", 2));
  door.send("\r");          // an empty attempt counts
  door.send("wrong\r");
  door.send(remove_password + "\r");
  ASSERT_TRUE(door.wait_for("Password Correct - Enter Name Below."));
  door.send(" \r");         // one space: nothing changes
  ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 3));
  leave(door);

  std::string log = node.log();
  EXPECT_EQ(count_of(log, "Incorrect Password: "), 5u);
  EXPECT_EQ(count_of(log, "Maximum Attempts Exceeded!"), 1u);
  EXPECT_EQ(count_of(log, "Asking For Password."), 6u);
  EXPECT_EQ(log.find("User Has Removed"), std::string::npos);
  EXPECT_EQ(node.dir.read("LAMERS.CTL"), list);
}

TEST(LamerManagerRun, AttemptsAreUnlimitedUnlessTheLimitIsAWholePositiveNumber) {
  for (const std::string limit : {"0", "2.5", "x"}) {
    lamer_node node(limit);
    door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
    enter_menu(door);
    door.send("1");
    ASSERT_TRUE(door.wait_for("ADD SCREEN"));
    for (int attempt = 1; attempt <= 4; ++attempt) door.send("wrong\r");
    door.send(add_password + "\r");
    ASSERT_TRUE(door.wait_for("Password Correct - Enter Name Below.")) << "limit " << limit;
    door.send("\r");
    ASSERT_TRUE(wait_for_count(door, "MAIN MENU", 2));
    leave(door);
    EXPECT_EQ(count_of(node.log(), "Incorrect Password: "), 4u);
    EXPECT_EQ(node.log().find("Maximum Attempts Exceeded!"), std::string::npos);
  }
}

TEST(LamerManagerRun, RemovingFromAMissingListEndsTheRunWithoutANewFile) {
  lamer_node node;
  door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
  open_remove_field(door);
  door.send("fred\r");
  EXPECT_EQ(door.wait_exit(), 1) << "a set-up error";
  EXPECT_NE(door.error_output().find("VELMORAN: "), std::string::npos);
  EXPECT_FALSE(node.dir.exists("LAMERS.NEW"));
  EXPECT_FALSE(node.dir.exists("LAMERS.CTL"));
}

// A removal rewrites the list: one it cannot rewrite whole (a line longer
// than the door keeps of a line, text after the end-of-file mark that a
// rewrite would drop) is left byte for byte, and the sysop is told which
// file and where.
TEST(LamerManagerRun, AListTheDoorCannotRewriteWholeIsLeftUntouched) {
  struct row {
    const char* what;
    std::string list;
    std::string reason;
  };
  const row rows[] = {
      {"a line longer than 64 KiB", crlf({"FRED BLOGGS", std::string(70000, 'X'), "OTHER ONE"}),
       "line 2 is longer than 65536 bytes, more than the door keeps of a line; the file is left as it is"},
      {"text after the end-of-file mark", crlf({"FRED BLOGGS", "OTHER ONE"}) + "\x1a\r\nADDED LATER\n",
       "text follows the end-of-file mark (^Z) at byte 24, which a rewrite would lose; the file is left as it is "
       "(remove the mark, or the text after it)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    lamer_node node;
    node.dir.write("LAMERS.CTL", r.list);
    door_process door(VEL_VELMORAN, node.dir, lamer_mode(node));
    open_remove_field(door);
    door.send("fred bloggs\rq");  // q leaves the menu, should the door go on to it
    EXPECT_EQ(door.wait_exit(), 1) << "a set-up error";
    EXPECT_EQ(door.error_output(), "VELMORAN: cannot rewrite " + node.dir.file("LAMERS.CTL") + ": " + r.reason + "\n");
    EXPECT_TRUE(node.dir.read("LAMERS.CTL") == r.list) << "changed";  // no diff of a 70 KB text
    EXPECT_FALSE(node.dir.exists("LAMERS.NEW"));
  }
}

}  // namespace
}  // namespace vel
