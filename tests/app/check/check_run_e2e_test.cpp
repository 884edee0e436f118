// CHECK mode run for real: the caller on a socket, the date fixed and the
// clock sped up; what the caller sees in the status panel and what the
// activity log and the lock file hold afterwards.
#include <gtest/gtest.h>

// GCC warns falsely inside <regex>'s own code when it is built with the
// sanitizers (-Wmaybe-uninitialized on a moved std::function).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>
#include <vector>

#include "support/lock_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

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
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
bool contains(const std::vector<std::string>& texts, const std::string& text) { return count_of(texts, text) > 0; }

// True when the caller was sent the text at (row, col): the cursor move,
// any colour changes, then the text. Moves and colours in ANSI or AVATAR.
bool shown_at(const std::string& output, int row, int col, const std::string& text) {
  const std::string ansi_move = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  const std::string avatar_move = {'\x16', '\x08', static_cast<char>(row), static_cast<char>(col)};
  for (const std::string& move : {ansi_move, avatar_move}) {
    for (std::size_t at = output.find(move); at != std::string::npos; at = output.find(move, at + 1)) {
      std::size_t i = at + move.size();
      for (;;) {  // colour changes between the move and the text
        if (output.compare(i, 2, "\x16\x01") == 0 && i + 2 < output.size()) {
          i += 3;
          continue;
        }
        if (output.compare(i, 2, "\x1b[") == 0) {
          std::size_t end = output.find_first_not_of("0123456789;", i + 2);
          if (end != std::string::npos && output[end] == 'm') {
            i = end + 1;
            continue;
          }
        }
        break;
      }
      if (output.compare(i, text.size(), text) == 0) return true;
    }
  }
  return false;
}

TEST(CheckRunE2E, LogOfAFirstAndASecondRun) {
  check_node node;
  // On both lists: the auto-pass list is read first and ends the run.
  node.dir.write("AUTOPASS.CTL", crlf({"Somebody Else", "john smith"}));
  node.dir.write("LAMERS.CTL", crlf({"JOHN SMITH"}));
  {
    door_process door(VEL_VELMORAN, node.dir, check_mode(node.dir));
    EXPECT_EQ(door.wait_exit(), 0);
    const std::string& out = door.output();
    EXPECT_TRUE(shown_at(out, 2, 2, "Velmoran Version 2.72/Pro")) << out;
    EXPECT_TRUE(shown_at(out, 6, 38, "Passed"));
    EXPECT_TRUE(shown_at(out, 7, 38, "Passed"));
    EXPECT_TRUE(shown_at(out, 7, 62, "No!"));
    EXPECT_TRUE(shown_at(out, 8, 38, "Passed"));
    EXPECT_FALSE(shown_at(out, 8, 62, "N/A..."));  // the later lists are never read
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
  EXPECT_TRUE(shown_at(out, 8, 62, "Failed")) << out;
  EXPECT_TRUE(shown_at(out, 9, 62, "Yes"));  // hang_up_duplicates is Y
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
  EXPECT_TRUE(shown_at(door.output(), 9, 62, "Yes"));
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
  EXPECT_TRUE(shown_at(out, 7, 38, "Passed"));
  EXPECT_TRUE(shown_at(out, 7, 62, "Yes"));
  EXPECT_TRUE(shown_at(out, 11, 2, "Enter Password: "));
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
  // The mask cells are blanked after each wrong attempt but the last; Enter
  // alone blanks one cell.
  EXPECT_TRUE(shown_at(out, 11, 18, "      \x1b"));
  EXPECT_TRUE(shown_at(out, 11, 18, " \x1b"));
  EXPECT_TRUE(shown_at(out, 9, 62, "Yes"));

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
  EXPECT_EQ(count_of(out, "Another Node Is Using This Software, Attempt:"), 1u);
  EXPECT_TRUE(shown_at(out, 11, 2, "Another Node Is Using This Software, Attempt:"));
  std::size_t at = out.find("Another Node Is Using This Software, Attempt:");
  for (int n = 1; n <= 5; ++n) {
    const std::string count = " " + std::to_string(n) + "/5";
    at = out.find(count, at);
    ASSERT_NE(at, std::string::npos) << count;
    if (n > 1) {
      EXPECT_TRUE(shown_at(out, 11, 47, count)) << count;
    }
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

// Left by a crashed run, or still held by a run of this node that is
// stuck (a stopped door the BBS gave up on): taken over either way.
TEST(CheckRunE2E, ThisNodesOwnLockIsTakenOver) {
  for (const bool still_held : {false, true}) {
    SCOPED_TRACE(still_held ? "still held" : "left behind");
    test::caller_fixture caller;
    caller.node = " 2";
    check_node node(caller);
    std::optional<test::held_lock> stuck_run;
    if (still_held) stuck_run.emplace(node.dir, "2\r\n");
    else node.dir.write("IN-USE.TMP", "2\r\n");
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
}

}  // namespace
}  // namespace vel
