// The configuration dialogue run for real: every question answered over
// the caller's line, then VELMORAN.CFG and the starting files checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "door/dos_text.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// What the caller sees last before each answer is typed: the prompt, or the
// line shown before an empty prompt.
const std::vector<std::string> question_markers = {
    "Minimum Phone Number Length (ENTER=6): ",
    "Maximum Phone Number Length (ENTER=12): ",
    "Maximum Numbers The Same In A Phone Number (ENTER=5): ",
    "Number To Add In Front Of Local Numbers (Melbourne=9): ",
    "Your Local Area Code (Melbourne=03): ",
    "In Your State, What Do Area Codes Start With (Melbourne=0): ",
    " In Front Of The Phone Number (Y/n): ",
    "Check Voice Numbers (Y/n): ",
    "Check Data Numbers (Y/n): ",
    "Shall Velmoran Hang Up People Who Have Duplicate Details (Y/n): ",
    "Surname (y/N): ",
    "Your BBS Name: ",
    "Password To Let Lamers Through Velmoran: ",
    "Password To Allow Users To Add Lamers To The List:",
    "Password To Allow Users To Delete Lamers From The List:",
    "Password Block-Out Charactor (Eg: *): ",
    "Maximum Attempts At Password (Recommended=3): ",
    "Allow Users To Explain Themselves (Y/n): ",
    "Path And Filename For Log: ",
    "Exit Delay (ENTER=2 (2 Seconds)): ",
    "Lamer Listing Header Length (Lines (Default=8)): ",
};

run_options config_mode() {
  run_options options;
  options.mode = "CONFIG";
  return options;
}

// Answers each question once its prompt has arrived (question number ->
// typed keys; Enter alone for the rest).
void answer_questions(door_process& door, const std::map<int, std::string>& typed) {
  for (std::size_t q = 0; q < question_markers.size(); ++q) {
    ASSERT_TRUE(door.wait_for(question_markers[q])) << "question " << q + 1;
    auto it = typed.find(static_cast<int>(q + 1));
    door.send((it == typed.end() ? "" : it->second) + "\r");
  }
}

std::vector<std::string> expected_default_file() {
  std::vector<std::string> lines = test::default_settings_lines();
  for (std::size_t line : {11u, 18u, 19u}) lines[line] = upper_case(lines[line]);
  return lines;
}

TEST(ConfigProgramRun, EnterOnEveryQuestionWritesTheSettingsAndStartingFiles) {
  temp_dir dir;
  std::vector<std::string> edited = test::default_settings_lines();
  edited[22] = "Y";      // the new-user password switched on by hand
  edited[23] = "SECRET";
  test::write_check_node(dir, {}, edited);
  ::chmod(dir.file("VELMORAN.CFG").c_str(), 0600);  // the rewrite keeps the mode the file has
  dir.remove("AREACODE.DAT");
  dir.remove("COLOURS.CFG");
  dir.write("NUMBERS.CTL", "");  // an empty file counts as missing

  door_process door(VEL_VELMORAN, dir, config_mode());
  ASSERT_TRUE(door.wait_for(" -=INTERNAL CONFIG PROGRAM=-"));
  EXPECT_NE(door.output().find("Velmoran Version 2.72/Pro -=INTERNAL CONFIG PROGRAM=-"), std::string::npos);
  answer_questions(door, {});
  ASSERT_TRUE(door.wait_for("Config Saved!"));
  EXPECT_EQ(door.wait_exit(), 0);
  std::string out = door.output();
  for (const char* text : {"Add A 9 In Front Of The Phone Number (Y/n): ",
                           "IF The Users Phone Number Does NOT Have An Areacode, Shoud Velmoran",
                           "Shall Velmoran Allow Duplicate Details For People With The Same",
                           "Saving Config. Remember To Read The 'VELMORAN.DOC' File!", "Thankyou For Trying Velmoran!"})
    EXPECT_NE(out.find(text), std::string::npos) << text;

  EXPECT_EQ(dir.read("VELMORAN.CFG"), crlf(expected_default_file()));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("VELMORAN.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.read("LAMERS.CTL"), crlf({"A. Lamer"}));
  EXPECT_EQ(dir.read("COLOURS.CFG"), crlf(test::default_colour_file_lines()));
  EXPECT_EQ(dir.read("NUMBERS.CTL"), crlf({"000", "199", "911", "11444"}));
  EXPECT_EQ(dir.read("AREACODE.DAT"), crlf({"03", "003", "059", "613", "612", "6159", "0359", "61359", "59"}));
  EXPECT_EQ(dir.read("USERINFO.DAT"), crlf({"USERINFO.DAT File", "00000", "00000", "00000"}));
}

TEST(ConfigProgramRun, TypedAnswersAndExistingFilesLeftAlone) {
  temp_dir dir;
  test::write_check_node(dir);
  const std::string lamers = crlf({"SOME ONE", "", "ANOTHER ONE"});
  dir.write("LAMERS.CTL", lamers);
  dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00001", "00000", "00000", "JOHN SMITH"}));

  door_process door(VEL_VELMORAN, dir, config_mode());
  answer_questions(door, {{1, " "}, {4, "7"}, {8, "yes"}, {12, "my little bbs"}, {13, "passme"}, {17, "0"},
                          {19, "logs/vel.log"}, {20, "0"}, {21, "2.5"}});
  ASSERT_TRUE(door.wait_for("Config Saved!"));
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_NE(door.output().find("Add A 7 In Front Of The Phone Number (Y/n): "), std::string::npos);

  std::vector<std::string> expected = expected_default_file();
  expected[0] = " ";
  expected[6] = "7";
  expected[16] = "YE";  // "yes" is cut by the two-character field
  expected[10] = "my little bbs";
  expected[11] = "PASSME";
  expected[13] = "3";
  expected[15] = "LOGS/VEL.LOG";
  expected[20] = "1";
  expected[21] = "2.5";
  std::vector<std::string> written = test::dos_lines(dir.read("VELMORAN.CFG"));
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(dir.read("LAMERS.CTL"), lamers);
  EXPECT_EQ(dir.read("USERINFO.DAT"), crlf({"USERINFO.DAT File", "00001", "00000", "00000", "JOHN SMITH"}));
}

TEST(ConfigProgramRun, HangingUpMidwayLeavesTheSettingsAsTheyWere) {
  temp_dir dir;
  test::write_check_node(dir);
  const std::string before = dir.read("VELMORAN.CFG");
  door_process door(VEL_VELMORAN, dir, config_mode());
  for (std::size_t q = 0; q < 4; ++q) {
    ASSERT_TRUE(door.wait_for(question_markers[q]));
    door.send("\r");
  }
  ASSERT_TRUE(door.wait_for(question_markers[4]));
  door.close_caller();
  EXPECT_EQ(door.wait_exit(), 2);
  EXPECT_EQ(dir.read("VELMORAN.CFG"), before);
  EXPECT_FALSE(dir.exists("LAMERS.CTL"));
}

}  // namespace
}  // namespace vel
