// The configuration dialogue run for real: every question answered over
// the caller's line, then VELMORAN.CFG and the starting files checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "app/config/config_answers.h"
#include "door/dos_text.h"
#include "support/console_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// What the caller sees last before each answer is typed: the prompt, or the
// line shown before an empty prompt. On an existing VELMORAN.CFG (current
// holds its lines) the texts name the current values.
std::vector<std::string> question_markers(const std::vector<std::string>* current = nullptr) {
  std::vector<std::string> markers;
  for (int q = 1; q <= config_question_count; ++q) {
    const auto& question = config_questions()[static_cast<std::size_t>(q - 1)];
    const std::string* now = current ? &(*current)[static_cast<std::size_t>(question.line - 1)] : nullptr;
    const question_texts texts = texts_of_question(q, "", now);
    // Question 7's prompt names answer 4.
    markers.push_back(q == 7 ? std::string(" In Front Of The Phone Number (")
                             : texts.prompt.empty() ? texts.shown_before : texts.prompt);
  }
  return markers;
}

run_options config_mode() {
  run_options options;
  options.mode = "CONFIG";
  return options;
}

// Answers each question once its prompt has arrived (question number ->
// typed keys; Enter alone for the rest).
void answer_questions(door_process& door, const std::map<int, std::string>& typed,
                      const std::vector<std::string>* current = nullptr) {
  const std::vector<std::string> markers = question_markers(current);
  std::size_t from = 0;
  for (std::size_t q = 0; q < markers.size(); ++q) {
    ASSERT_TRUE(door.wait_for_from(from, markers[q])) << "question " << q + 1 << ": " << door.output().substr(from);
    from = door.output().find(markers[q], from) + markers[q].size();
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
  // A fresh node: no VELMORAN.CFG yet, so Enter takes each default.
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("VELMORAN.CFG");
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
  dir.remove("VELMORAN.CFG");
  const std::string lamers = crlf({"SOME ONE", "", "ANOTHER ONE"});
  dir.write("LAMERS.CTL", lamers);
  dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00001", "00000", "00000", "JOHN SMITH"}));

  temp_dir trace_dir;
  run_options options = config_mode();
  options.env["VELMORAN_TRACE"] = trace_dir.file("velmoran.trace");
  door_process door(VEL_VELMORAN, dir, options);
  // Typos taken back with DEL, the Backspace of today's terminals; an arrow
  // key typed on the way is no text.
  answer_questions(door, {{1, " "}, {4, "7"}, {8, "yes"}, {12, "my littlx\x7f" "e bbs"}, {13, "passmx\x7f\x1b[De"},
                          {17, "0"}, {19, "logs/vel.log"}, {20, "0"}, {21, "2.5"}});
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
  expected[15] = "logs/vel.log";  // a path keeps its letter case
  expected[20] = "1";
  expected[21] = "2.5";
  std::vector<std::string> written = test::dos_lines(dir.read("VELMORAN.CFG"));
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(dir.read("LAMERS.CTL"), lamers);
  EXPECT_EQ(dir.read("USERINFO.DAT"), crlf({"USERINFO.DAT File", "00001", "00000", "00000", "JOHN SMITH"}));
  // The password questions' keys reach the trace only as masks: the lamer
  // password's ten, and Enter at the add and remove passwords.
  const std::string trace = trace_dir.read("velmoran.trace");
  EXPECT_EQ(test::count_of(trace, "key     caller *\n"), 12u) << trace;
  EXPECT_NE(trace.find("key     caller l"), std::string::npos) << "the keys of other answers are traced";
  for (const char* secret : {"passm", "PASSM"}) EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

TEST(ConfigProgramRun, AtTheConsoleBackspaceAndDelBothTakeBackATypo) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("VELMORAN.CFG");
  test::console_pty console;
  run_options options = config_mode();
  options.line = "local";
  options.env["VELMORAN_CONSOLE"] = console.device();
  door_process door(VEL_VELMORAN, dir, options);
  ASSERT_TRUE(console.wait_for("Minimum Phone Number Length (")) << console.received();
  // DEL, as the sysop's terminal sends Backspace, then BS, then an arrow.
  console.type("7x\x7f\r");
  ASSERT_TRUE(console.wait_for("Maximum Phone Number Length (")) << console.received();
  console.type("1x\b4\x1b[D\r");
  ASSERT_TRUE(console.wait_for("Maximum Numbers The Same")) << console.received();
  console.type(std::string(19, '\r'));
  EXPECT_TRUE(console.wait_for("Thankyou For Trying Velmoran!")) << console.received();
  EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
  const std::vector<std::string> written = test::dos_lines(dir.read("VELMORAN.CFG"));
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written[config_questions()[0].line - 1], "7");
  EXPECT_EQ(written[config_questions()[1].line - 1], "14");
}

TEST(ConfigProgramRun, HangingUpMidwayLeavesTheSettingsAsTheyWere) {
  temp_dir dir;
  test::write_check_node(dir);
  const std::string before = dir.read("VELMORAN.CFG");
  const std::vector<std::string> current = test::dos_lines(before);
  const std::vector<std::string> markers = question_markers(&current);
  door_process door(VEL_VELMORAN, dir, config_mode());
  for (std::size_t q = 0; q < 4; ++q) {
    ASSERT_TRUE(door.wait_for(markers[q]));
    door.send("\r");
  }
  ASSERT_TRUE(door.wait_for(markers[4]));
  door.close_caller();
  EXPECT_EQ(door.wait_exit(), 2);
  EXPECT_EQ(dir.read("VELMORAN.CFG"), before);
  EXPECT_FALSE(dir.exists("LAMERS.CTL"));
}

TEST(ConfigProgramRun, EnterOnAnExistingFileKeepsEverySettingByteForByte) {
  // The sysop's own settings: none of them a default, the new-user password
  // switched on, the log path in lower case, distinct passwords.
  const std::vector<std::string> sysop = {
      "7", "4", "11", "Y", "N", "N", "8", "02", "N", "0", "the lair", "LAMERPASS1", "*", "5", "N",
      "/srv/bbs/Logs/vel.log", "N", "Y", "ADDPASS2", "REMOVEPASS3", "3", "10", "Y", "NUPASS4", "Unknown", "Y", "Y"};
  temp_dir dir;
  test::write_check_node(dir, {}, sysop);
  ::chmod(dir.file("VELMORAN.CFG").c_str(), 0640);
  door_process door(VEL_VELMORAN, dir, config_mode());
  answer_questions(door, {}, &sysop);
  ASSERT_TRUE(door.wait_for("Config Saved!"));
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(dir.read("VELMORAN.CFG"), crlf(sysop));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("VELMORAN.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the rewrite keeps the sysop's mode";

  const std::string seen = door.output();
  for (const char* text : {"Minimum Phone Number Length (ENTER=7): ", "Add A 8 In Front Of The Phone Number (y/N): ",
                           "Check Data Numbers (Y/n): ", "Your BBS Name (ENTER=the lair): ",
                           "Password To Let Lamers Through Velmoran (ENTER=keep): ",
                           "Password To Allow Users To Add Lamers To The List (ENTER=keep):",
                           "Path And Filename For Log (ENTER=/srv/bbs/Logs/vel.log): ",
                           "Lamer Listing Header Length (Lines (ENTER=10)): "})
    EXPECT_NE(seen.find(text), std::string::npos) << text;
  for (const char* password : {"LAMERPASS1", "ADDPASS2", "REMOVEPASS3", "NUPASS4"})
    EXPECT_EQ(seen.find(password), std::string::npos) << "a password reached the caller: " << password;

  // One answer typed: its line changes, in the letter case typed where the
  // line keeps it; the others stay.
  door_process again(VEL_VELMORAN, dir, config_mode());
  answer_questions(again, {{19, "/srv/bbs/Logs/Other.log"}, {8, "y"}}, &sysop);
  ASSERT_TRUE(again.wait_for("Config Saved!"));
  EXPECT_EQ(again.wait_exit(), 0);
  std::vector<std::string> expected = sysop;
  expected[15] = "/srv/bbs/Logs/Other.log";
  expected[16] = "Y";
  EXPECT_EQ(dir.read("VELMORAN.CFG"), crlf(expected));
}

TEST(ConfigProgramRun, TypedLogPathKeepsItsCaseAndTheNextRunLogsThere) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("VELMORAN.CFG");
  ::mkdir(dir.file("Logs").c_str(), 0755);
  const std::string log_path = dir.file("Logs/vel.log");
  {
    door_process door(VEL_VELMORAN, dir, config_mode());
    answer_questions(door, {{19, log_path}});
    ASSERT_TRUE(door.wait_for("Config Saved!"));
    EXPECT_EQ(door.wait_exit(), 0);
  }
  EXPECT_EQ(test::dos_lines(dir.read("VELMORAN.CFG"))[15], log_path);
  run_options check;
  check.mode = "CHECK";
  door_process door(VEL_VELMORAN, dir, check);
  EXPECT_TRUE(door.wait_for("Now Returning To Unknown BBS, Please Wait..")) << door.output();
  EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
  EXPECT_NE(dir.read("Logs/vel.log").find("Velmoran Exited.."), std::string::npos);
}

TEST(ConfigProgramRun, ShortSettingsCarryLineSixIntoTheDialogue) {
  auto lines = test::default_settings_lines();
  lines[5] = "Q";
  lines.resize(12);
  temp_dir dir;
  test::write_check_node(dir, {}, lines);
  door_process door(VEL_VELMORAN, dir, config_mode());
  ASSERT_TRUE(door.wait_for("Would you like to reconfigure Velmoran (Y/N): \r\n")) << door.output();
  door.send("y");
  answer_questions(door, {});  // a short file keeps nothing else: the defaults
  ASSERT_TRUE(door.wait_for("Config Saved!"));
  EXPECT_EQ(door.wait_exit(), 0);
  std::vector<std::string> expected = expected_default_file();
  expected[5] = "Q";
  EXPECT_EQ(dir.read("VELMORAN.CFG"), crlf(expected));
}

}  // namespace
}  // namespace vel
