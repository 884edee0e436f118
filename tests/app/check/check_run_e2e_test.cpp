// CHECK mode run for real: the caller on a socket, the date fixed and the
// clock sped up; what the caller sees in the status panel and what the
// activity log and the lock file hold afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/caller_screen.h"
#include "support/lock_support.h"
#include "support/regex.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::temp_dir;

struct check_node {
  temp_dir dir;
  explicit check_node(const test::caller_fixture& caller = {}, const std::string& max_attempts = "3") {
    std::vector<std::string> settings = test::default_settings_lines();
    settings[12] = "*";           // password_mask_char
    settings[13] = max_attempts;  // max_password_attempts
    test::write_check_node(dir, caller, settings);
  }
  std::vector<std::string> log_lines() const { return test::dos_lines(dir.read("VELMORAN.LOG")); }
};

const std::string separator(76, '-');

test::run_options check_mode(const temp_dir& dir) {
  test::run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  return options;
}
const std::string executed = "Velmoran Executed. (Version 2.72/Professional)";

// The entry texts of the log, checking that every other line is a
// separator or the header and that each entry carries the fixed date, a
// time of day and the node stem.
std::vector<std::string> entry_texts(const std::vector<std::string>& lines, const std::string& stem = "VEL00001") {
  static const std::regex entry("05-03-2024 [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ([A-Z0-9 ]{8}) (.*)");
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      EXPECT_EQ(m[1].str(), stem) << line;
      texts.push_back(m[2].str());
    } else if (line != separator && line.rfind("Velmoran Version ", 0) != 0) {
      ADD_FAILURE() << "not a log line: " << line;
    }
  }
  return texts;
}

std::size_t count_of(const std::vector<std::string>& texts, const std::string& text) {
  std::size_t n = 0;
  for (const std::string& t : texts) n += t == text;
  return n;
}
bool contains(const std::vector<std::string>& texts, const std::string& text) { return count_of(texts, text) > 0; }

// The colours of the status panel's marks in the default COLOURS.CFG.
constexpr int passed_colour = 1 * 16 + 14;  // yellow on blue
constexpr int failed_colour = 1 * 16 + 15;  // white on blue

TEST(CheckRunE2E, LogOfAFirstAndASecondRun) {
  check_node node;
  // On both lists: the auto-pass list is read first and ends the run.
  node.dir.write("AUTOPASS.CTL", crlf({"Somebody Else", "john smith"}));
  node.dir.write("LAMERS.CTL", crlf({"JOHN SMITH"}));
  {
    door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
    EXPECT_EQ(door.wait_exit(), 0);
    const std::string& out = door.output();
    const test::caller_screen panel = test::screen_until_cleared(out, "Now Returning To Unknown BBS");
    EXPECT_EQ(panel.text_at(2, 2, 25), "Velmoran Version 2.72/Pro") << panel.picture();
    EXPECT_EQ(panel.text_at(6, 38, 6), "Passed");
    EXPECT_EQ(panel.cell(6, 38).attr, passed_colour);
    EXPECT_EQ(panel.text_at(7, 38, 6), "Passed");
    EXPECT_EQ(panel.text_at(7, 62, 3), "No!");
    EXPECT_EQ(panel.text_at(8, 38, 6), "Passed");
    EXPECT_EQ(panel.text_at(8, 62, 6), "      ");  // the later lists are never read
    const std::string returning = "Now Returning To Unknown BBS, Please Wait..";
    EXPECT_EQ(panel.text_at(11, 2, static_cast<int>(returning.size())), returning);
    EXPECT_FALSE(out.find("Enter Password") != std::string::npos);
  }
  std::vector<std::string> lines = node.log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("Velmoran Version 2\\.72/Professional Log File\\. Created: "
                                                    "09:0[7-9]:[0-5][0-9] 05-03-2024")))
      << lines[0];
  EXPECT_EQ(lines[1], separator);
  EXPECT_EQ(lines[2], separator);
  const std::vector<std::string> first = entry_texts(lines);
  const std::vector<std::string> first_expected = {executed, "Processing User (Full Name): John Smith",
                                                   "User Passed The Velmoran Checks.", "Velmoran Exited.."};
  EXPECT_EQ(first, first_expected);
  EXPECT_FALSE(node.dir.exists("IN-USE.TMP"));
  EXPECT_FALSE(node.dir.exists("USERINFO.DAT") && node.dir.read("USERINFO.DAT").find("John") != std::string::npos);

  {
    door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
    EXPECT_EQ(door.wait_exit(), 0);
  }
  const std::vector<std::string> both = node.log_lines();
  ASSERT_EQ(both.size(), 2 * lines.size() - 1);  // no second header
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), both.begin()));
  EXPECT_EQ(both[lines.size()], separator);
  EXPECT_EQ(both[lines.size() + 1], separator);
  std::vector<std::string> twice = first_expected;
  twice.insert(twice.end(), first_expected.begin(), first_expected.end());
  EXPECT_EQ(entry_texts(both), twice);
}

TEST(CheckRunE2E, BadNumberDisconnects) {
  check_node node;
  // Only an exactly typed number matches: "(000)" is not "000".
  node.dir.write("NUMBERS.CTL", crlf({"000", "(03) 9876-5432 ", "(03) 9123-4567", "911"}));
  node.dir.write("LAMERS.CTL", crlf({"JOHN SMITH"}));
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  EXPECT_EQ(door.wait_exit(), 2);
  const std::string& out = door.output();
  const test::caller_screen panel = test::screen_when(out, "Yes");  // the panel's last mark
  EXPECT_EQ(panel.text_at(8, 62, 6), "Failed") << panel.picture();
  EXPECT_EQ(panel.cell(8, 62).attr, failed_colour);
  EXPECT_EQ(panel.text_at(9, 62, 3), "Yes");  // hang_up_duplicates is Y
  EXPECT_TRUE(out.find("GOODBYE") != std::string::npos);
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  const std::vector<std::string> expected = {executed, "Processing User (Full Name): John Smith",
                                             "Checking NUMBERS.CTL (Bad Number Listing)", "User Was Disconnected."};
  EXPECT_EQ(texts, expected);
  EXPECT_FALSE(node.dir.exists("IN-USE.TMP"));
}

TEST(CheckRunE2E, DatabaseHeaderNameIsDisconnectedBeforeAnyList) {
  test::caller_fixture caller;
  caller.first_name = " usERinfo.dat";
  caller.last_name = "file 00000 ";
  check_node node(caller);
  node.dir.write("AUTOPASS.CTL", crlf({" usERinfo.dat file 00000 "}));
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  EXPECT_EQ(door.wait_exit(), 2);
  const test::caller_screen panel = test::screen_when(door.output(), "Yes");
  EXPECT_EQ(panel.text_at(9, 62, 3), "Yes") << panel.picture();
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  const std::vector<std::string> expected = {executed, "Processing User (Full Name):  usERinfo.dat file 00000 ",
                                             "User Was Disconnected."};
  EXPECT_EQ(texts, expected);
}

struct lamer_node : check_node {
  explicit lamer_node(const std::string& max_attempts = "3") : check_node({}, max_attempts) {
    dir.write("LAMERS.CTL", crlf({"A. Lamer", "johnny"}));  // the alias
  }
};

TEST(CheckRunE2E, LamerWithThePasswordGoesOn) {
  lamer_node node;
  const std::string password = test::default_password();
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  ASSERT_TRUE(door.wait_for("Enter Password: "));
  // Backspace at an empty field does nothing; a typed key is taken back;
  // the password counts in any letter case.
  door.send("\b");
  door.send("x\b");
  std::string typed = password;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  door.send(typed + "\r");
  EXPECT_EQ(door.wait_exit(), 0);
  const std::string& out = door.output();
  const test::caller_screen prompt = test::screen_when(out, "Enter Password: ");
  EXPECT_EQ(prompt.text_at(7, 38, 6), "Passed") << prompt.picture();
  EXPECT_EQ(prompt.text_at(7, 62, 3), "Yes");
  EXPECT_EQ(prompt.text_at(11, 2, 16), "Enter Password: ");
  EXPECT_EQ(prompt.cursor_row(), 11);
  EXPECT_EQ(prompt.cursor_col(), 18);
  EXPECT_EQ(count_of(out, "*"), 1 + password.size());
  EXPECT_EQ(count_of(out, "\b \b"), 1u);
  EXPECT_EQ(out.find(password), std::string::npos);
  EXPECT_EQ(out.find(typed), std::string::npos);

  const std::string log = node.dir.read("VELMORAN.LOG");
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find(typed), std::string::npos);
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  const std::vector<std::string> expected = {executed,
                                             "Processing User (Full Name): John Smith",
                                             "Checking Lamer File (LAMERS.CTL)",
                                             "User is in the LAMER.CTL Listing!",
                                             "Asking For Lamer Password.",
                                             "Processing Phone Numbers."};
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texts.begin()));
  EXPECT_FALSE(contains(texts, "Incorrect Password: "));
  // A listed lamer who passed ends without closing lines or a hang-up.
  EXPECT_FALSE(contains(texts, "User Was Disconnected."));
  EXPECT_FALSE(node.dir.exists("IN-USE.TMP"));
}

TEST(CheckRunE2E, LamerPasswordAttemptsRunOut) {
  lamer_node node;
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  // A wrong word, Enter alone, and one longer than the field's 20 keys.
  const std::string attempts[] = {"wrong1\r", "\r", std::string(25, 'q') + "\r"};
  std::size_t from = 0;
  for (const std::string& attempt : attempts) {
    ASSERT_TRUE(door.wait_for_from(from, "Enter Password: "));
    from = door.output().find("Enter Password: ", from) + 1;
    door.send(attempt);
  }
  EXPECT_EQ(door.wait_exit(), 2);
  const std::string& out = door.output();
  EXPECT_EQ(count_of(out, "*"), 6u + 20u);
  EXPECT_EQ(count_of(out, "Enter Password: "), 3u);
  EXPECT_EQ(out.find("wrong1"), std::string::npos);
  EXPECT_EQ(out.find("qqq"), std::string::npos);
  // The mask is shown as it is typed, and taken back after each wrong
  // attempt but the last: each prompt comes back on an empty field.
  const std::size_t first_prompt = out.find("Enter Password: ");
  const test::caller_screen typed = test::screen_when(out, "******", first_prompt);
  EXPECT_EQ(typed.text_at(11, 2, 36), "Enter Password: ******" + std::string(14, ' ')) << typed.picture();
  const std::size_t second_prompt = out.find("Enter Password: ", first_prompt + 1);
  for (const std::size_t prompt_at : {second_prompt, out.find("Enter Password: ", second_prompt + 1)}) {
    const test::caller_screen again = test::screen_when(out, "Enter Password: ", prompt_at);
    EXPECT_EQ(again.text_at(11, 2, 36), "Enter Password: " + std::string(20, ' ')) << again.picture();
  }
  const test::caller_screen last = test::screen_when(out, "Yes", second_prompt);
  EXPECT_EQ(last.text_at(11, 2, 36), "Enter Password: " + std::string(20, '*')) << last.picture();
  EXPECT_EQ(last.text_at(9, 62, 3), "Yes");

  const std::string log = node.dir.read("VELMORAN.LOG");
  EXPECT_EQ(log.find("wrong1"), std::string::npos);
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  EXPECT_EQ(count_of(texts, "Incorrect Password: "), 3u);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "Maximum Attempts Exceeded!");
  EXPECT_EQ(texts.back(), "User Was Disconnected.");
  EXPECT_FALSE(contains(texts, "Processing Phone Numbers."));
}

TEST(CheckRunE2E, CallerDroppedAtTheLamerPasswordLeavesNoLock) {
  lamer_node node("0");  // no limit on attempts
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  // Each prompt is looked for in what came after the keys before it.
  std::size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(door.wait_for_from(from, "Enter Password: "));
    from = door.output().size();
    door.send("nope\r");
  }
  ASSERT_TRUE(door.wait_for_from(from, "Enter Password: "));
  door.close_caller();
  EXPECT_EQ(door.wait_exit(), 2);
  EXPECT_FALSE(node.dir.exists("IN-USE.TMP"));
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  EXPECT_EQ(count_of(texts, "Incorrect Password: "), 4u);
  EXPECT_FALSE(contains(texts, "Maximum Attempts Exceeded!"));
  EXPECT_FALSE(contains(texts, "Processing Phone Numbers."));
}

TEST(CheckRunE2E, AnotherNodesLiveLockWaitsFiveTimesThenReturnsTheCallerUnscreened) {
  check_node node;
  test::held_lock other_node(node.dir, "7\r\n");
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  EXPECT_EQ(door.wait_exit(), 3);
  const std::string& out = door.output();
  const std::string waiting = "Another Node Is Using This Software, Attempt:";
  EXPECT_EQ(count_of(out, waiting), 1u);
  // The line is written once; each wait puts its count at its end.
  std::size_t at = out.find(waiting);
  for (int n = 1; n <= 5; ++n) {
    const std::string count = " " + std::to_string(n) + "/5";
    at = out.find(count, at);
    ASSERT_NE(at, std::string::npos) << count;
    const test::caller_screen screen = test::screen_when(out, count, at);
    EXPECT_EQ(screen.text_at(11, 2, 49), waiting + count) << screen.picture();
  }
  EXPECT_EQ(out.find(" 6/5"), std::string::npos);
  EXPECT_EQ(node.dir.read("IN-USE.TMP"), "7\r\n");

  const std::vector<std::string> lines = node.log_lines();
  EXPECT_EQ(count_of(lines, separator), 12u);  // the opening and five restarts
  const std::vector<std::string> texts = entry_texts(lines);
  const std::vector<std::string> round = {executed, "Processing User (Full Name): John Smith",
                                          "Checking Lamer File (LAMERS.CTL)",
                                          "Checking IF Another Node Is Using Velmoran."};
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), round.begin(), round.end());
  expected.push_back("Node Lock Busy - Caller Returned Unscreened.");
  EXPECT_EQ(texts, expected);
}

// Each restart after a wait asks a listed lamer for the password again,
// with a fresh count of attempts.
TEST(CheckRunE2E, LamerIsAskedAgainAfterEachWait) {
  lamer_node node;
  test::held_lock other_node(node.dir, "7\r\n");
  const std::string password = test::default_password();
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  std::size_t from = 0;
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(door.wait_for_from(from, "Enter Password: ")) << "round " << round;
    from = door.output().find("Enter Password: ", from) + 1;
    // Two wrong attempts every time: the limit of three is never reached.
    door.send("no\r");
    ASSERT_TRUE(door.wait_for_from(from, "Enter Password: "));
    from = door.output().find("Enter Password: ", from) + 1;
    door.send("nope\r");
    ASSERT_TRUE(door.wait_for_from(from, "Enter Password: "));
    from = door.output().find("Enter Password: ", from) + 1;
    door.send(password + "\r");
  }
  EXPECT_EQ(door.wait_exit(), 3);
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  EXPECT_EQ(count_of(texts, "Asking For Lamer Password."), 6u);
  EXPECT_EQ(count_of(texts, "Incorrect Password: "), 12u);
  EXPECT_FALSE(contains(texts, "Maximum Attempts Exceeded!"));
  EXPECT_EQ(count_of(texts, "Checking IF Another Node Is Using Velmoran."), 6u);
  EXPECT_TRUE(door.output().find(" 5/5") != std::string::npos);
  EXPECT_EQ(node.dir.read("IN-USE.TMP"), "7\r\n");
}

// A blank number carries the placeholder and is left unchecked for the
// whole run, also when the run starts again after a wait for the lock: not
// normalised, not tested, and not looked for in USERINFO.DAT (a record
// holding the placeholder as its voice number is someone else).
TEST(CheckRunE2E, ABlankNumberStaysUncheckedWhenTheRunStartsAgain) {
  test::caller_fixture caller;
  caller.voice = "";
  check_node node(caller);
  const std::string header = crlf({"USERINFO.DAT File", "00000", "00000", "00000"});
  node.dir.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "123456789", "5"}));
  test::held_lock other_node(node.dir, "7\r\n");
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  ASSERT_TRUE(door.wait_for(" 1/5")) << door.output();
  other_node.let_go();
  EXPECT_EQ(door.wait_exit(), 0) << door.output();
  EXPECT_EQ(node.dir.read("USERINFO.DAT"),
            header + crlf({"Bob", "Brown", "123456789", "5", "John", "Smith", "123456789", "91234567"}));
  const std::vector<std::string> texts = entry_texts(node.log_lines());
  EXPECT_EQ(count_of(texts, "Checking IF Another Node Is Using Velmoran."), 2u);
  EXPECT_TRUE(contains(texts, "User Passed The Velmoran Checks."));
  EXPECT_FALSE(node.dir.exists("BADUSERS.ASC"));
}

// Left by a crashed run of this node: taken over at once. (One that a
// live door of this node still holds is busy like any other: see the node
// lock's own tests.)
TEST(CheckRunE2E, ThisNodesLeftLockIsTakenOver) {
  test::caller_fixture caller;
  caller.node = " 2";
  check_node node(caller);
  node.dir.write("IN-USE.TMP", "2\r\n");
  door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(door.output().find("Another Node Is Using"), std::string::npos);
  const std::vector<std::string> lines = node.log_lines();
  std::vector<std::string> texts;
  static const std::regex entry("05-03-2024 [0-9:]{8} .{8} (.*)");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) texts.push_back(m[1].str());
  }
  const std::vector<std::string> expected = {executed, "Processing User (Full Name): John Smith",
                                             "Checking Lamer File (LAMERS.CTL)",
                                             "Checking IF Another Node Is Using Velmoran.",
                                             "Processing Phone Numbers."};
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texts.begin()));
  EXPECT_TRUE(contains(texts, "User Passed The Velmoran Checks."));
  EXPECT_FALSE(node.dir.exists("IN-USE.TMP"));  // released at the end
}

}  // namespace
}  // namespace vel
