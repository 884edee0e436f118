// The answers of the configuration dialogue and the VELMORAN.CFG they make.
#include "app/config/config_answers.h"

#include <gtest/gtest.h>

#include "door/dos_text.h"
#include "support/test_support.h"

namespace vel {
namespace {

const std::string password = "SECRETPW";

// Every question answered with its default applied to the typed texts
// (question number -> typed text; others left empty).
config_answers answered(const std::map<int, std::string>& typed, const std::string& default_password = password) {
  config_answers answers;
  for (int q = 1; q <= config_question_count; ++q) {
    auto it = typed.find(q);
    answers[static_cast<std::size_t>(q - 1)] = answer_with_default(q, it == typed.end() ? "" : it->second, default_password);
  }
  return answers;
}

TEST(ConfigAnswers, EnterOnEveryQuestionGivesTheDefaultFile) {
  std::vector<std::string> expected = {"6",  "5", "12", "N", "Y", "N", "9", "03", "Y", "", "Unknown BBS",
                                       password, "\xFE", "3", "Y", "VELMORAN.LOG", "Y", "Y", password, password,
                                       "2", "8", "N", " ", "Unknown", "Y", "Y"};
  std::vector<std::string> lines = config_file_lines(answered({}), carried_reserved_6(""));
  ASSERT_EQ(lines.size(), 27u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(ConfigAnswers, BuildDefaultPasswordMatchesTheTestFixture) {
  std::vector<std::string> lines =
      config_file_lines(answered({}, test::default_password()), carried_reserved_6(""));
  std::vector<std::string> fixture = test::default_settings_lines();
  fixture[11] = upper_case(fixture[11]);
  fixture[18] = upper_case(fixture[18]);
  fixture[19] = upper_case(fixture[19]);
  EXPECT_EQ(lines, fixture);
}

TEST(ConfigAnswers, DefaultsAndLetterCasePerQuestion) {
  struct row {
    int question;
    std::string typed;
    int line;  // of VELMORAN.CFG
    std::string written;
  };
  const row rows[] = {
      {1, " ", 1, " "},                 // only Enter takes the default
      {1, "8", 1, "8"},
      {2, " ", 3, " "},
      {3, "", 2, "5"},
      {10, " ", 5, " "},
      {11, "y", 4, "Y"},
      {4, " ", 7, "9"},                 // blank: empty or one space
      {4, "7", 7, "7"},
      {5, "613", 8, "613"},
      {6, "0", 10, "0"},
      {6, " ", 10, " "},                // no default at all
      {7, "n", 9, "N"},
      {8, "y", 17, "Y"},
      {8, "ye", 17, "YE"},              // "yes" cut by the two-character field
      {9, " ", 18, "Y"},
      {12, "my bbs", 11, "my bbs"},     // as typed
      {12, " ", 11, "Unknown BBS"},
      {13, "letmein", 12, "LETMEIN"},
      {14, "add pw", 19, "ADD PW"},
      {15, " ", 20, password},
      {16, "*", 13, "*"},
      {16, " ", 13, "\xFE"},
      {17, "0", 14, "3"},
      {17, "x", 14, "3"},               // no number counts as 0
      {17, "5", 14, "5"},
      {18, "n", 15, "N"},
      {19, "/srv/bbs/Logs/vel.log", 16, "/srv/bbs/Logs/vel.log"},  // a path keeps its letter case
      {20, "0", 21, "1"},
      {20, "2.5", 21, "2.5"},
      {20, "abc", 21, "1"},
      {20, "0.5", 21, "1"},
      {20, " ", 21, "2"},
      {21, "-3", 22, "1"},
      {21, "12", 22, "12"},
      {21, "", 22, "8"},
  };
  for (const row& r : rows) {
    std::vector<std::string> lines = config_file_lines(answered({{r.question, r.typed}}), "N");
    EXPECT_EQ(lines[static_cast<std::size_t>(r.line - 1)], r.written)
        << "question " << r.question << " typed \"" << r.typed << "\"";
  }
}

TEST(ConfigAnswers, LineSixCarriesTheLoadedValueAndLinesAfterTwentyTwoAreFixed) {
  EXPECT_EQ(carried_reserved_6(""), "N");
  EXPECT_EQ(carried_reserved_6(" "), "N");
  EXPECT_EQ(carried_reserved_6("y"), "y");
  std::vector<std::string> lines = config_file_lines(answered({}), carried_reserved_6("y"));
  EXPECT_EQ(lines[5], "Y");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 22, lines.end()),
            (std::vector<std::string>{"N", " ", "Unknown", "Y", "Y"}));
}

TEST(ConfigAnswers, PrefixQuestionNamesTheAnswerToTheLocalPrefixQuestion) {
  EXPECT_EQ(prefix_question_prompt("7"), "Add A 7 In Front Of The Phone Number (Y/n): ");
  EXPECT_EQ(prefix_question_prompt(answer_with_default(4, "", password)),
            "Add A 9 In Front Of The Phone Number (Y/n): ");
}

TEST(ConfigAnswers, StoredSettingsFollowTheFileButKeepTheLoadedLamerPassword) {
  settings cfg;
  cfg.lamer_password = "LOADED";
  cfg.new_user_password_required = "Y";
  store_config_lines(cfg, config_file_lines(answered({{8, "n"}, {12, "my bbs"}, {13, "newpw"}, {14, "add"}}), "N"));
  EXPECT_EQ(cfg.lamer_password, "LOADED");
  EXPECT_EQ(cfg.check_voice_numbers, "N");
  EXPECT_EQ(cfg.bbs_name, "my bbs");
  EXPECT_EQ(cfg.add_lamer_password, "ADD");
  EXPECT_EQ(cfg.min_phone_length, "6");
  EXPECT_EQ(cfg.max_same_digits, "5");
  EXPECT_EQ(cfg.max_phone_length, "12");
  EXPECT_EQ(cfg.lamer_list_header_lines, "8");
  EXPECT_EQ(cfg.new_user_password_required, "Y");
}

// An existing VELMORAN.CFG whose every line differs from the defaults,
// some in letter cases the dialogue would not write.
std::vector<std::string> sysop_file() {
  return {"7",   "4",        "11",  "y",      "N",      "Q",    "8",    "02", "n",  "0",   "the lair", "lamerpw",
          "*",   "5",        "N",   "/srv/bbs/Logs/vel.log", "N", "n", "addpw", "removepw", "3", "10", "Y",
          "NUPW", "Reserved", "N", "N"};
}

TEST(ConfigAnswers, EnterOnAnExistingFileKeepsEveryLineAsItStands) {
  const std::vector<std::string> current = sysop_file();
  config_answers answers;
  kept_answers kept;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    answers[i] = current[static_cast<std::size_t>(config_questions()[i].line - 1)];
    kept[i] = true;
  }
  EXPECT_EQ(config_file_lines(answers, carried_reserved_6(current[5]), current, kept), current);

  // A typed answer is taken as on a fresh node; the lines around it stay.
  kept[7] = false;
  answers[7] = answer_with_default(8, "y", password);
  kept[12] = false;
  answers[12] = answer_with_default(13, " ", password);
  std::vector<std::string> expected = current;
  expected[16] = "Y";
  expected[11] = password;
  EXPECT_EQ(config_file_lines(answers, carried_reserved_6(current[5]), current, kept), expected);
}

TEST(ConfigAnswers, PromptsNameTheCurrentValueButNeverAPassword) {
  struct row {
    int question;
    std::string current;
    std::string shown_before;
    std::string prompt;
  };
  const row rows[] = {
      {1, "7", "", "Minimum Phone Number Length (ENTER=7): "},
      {4, "8", "", "Number To Add In Front Of Local Numbers (ENTER=8): "},
      {6, "", "", "In Your State, What Do Area Codes Start With (ENTER=): "},
      {7, "N", "IF The Users Phone Number Does NOT Have An Areacode, Shoud Velmoran",
       "Add A 8 In Front Of The Phone Number (y/N): "},
      {8, "Y", "", "Check Voice Numbers (Y/n): "},
      {8, "YE", "", "Check Voice Numbers (ENTER=YE): "},
      {11, "Y", "Shall Velmoran Allow Duplicate Details For People With The Same", "Surname (Y/n): "},
      {12, "the lair", "", "Your BBS Name (ENTER=the lair): "},
      {12, "a\x1b[2Jb", "", "Your BBS Name (ENTER=a[2Jb): "},
      {12, std::string(60, 'x'), "", "Your BBS Name (ENTER=" + std::string(50, 'x') + "...): "},
      {13, "lamerpw", "", "Password To Let Lamers Through Velmoran (ENTER=keep): "},
      {14, "addpw", "Password To Allow Users To Add Lamers To The List (ENTER=keep):", ""},
      {15, "removepw", "Password To Allow Users To Delete Lamers From The List (ENTER=keep):", ""},
      {16, "*", "", "Password Block-Out Charactor (Eg: *) (ENTER=*): "},
      {17, "5", "", "Maximum Attempts At Password (Recommended=3) (ENTER=5): "},
      {19, "/srv/bbs/Logs/vel.log", "", "Path And Filename For Log (ENTER=/srv/bbs/Logs/vel.log): "},
      {20, "3", "", "Exit Delay (ENTER=3): "},
      {21, "10", "", "Lamer Listing Header Length (Lines (ENTER=10)): "},
  };
  for (const row& r : rows) {
    const question_texts texts = texts_of_question(r.question, "8", &r.current);
    EXPECT_EQ(texts.shown_before, r.shown_before) << "question " << r.question;
    EXPECT_EQ(texts.prompt, r.prompt) << "question " << r.question;
  }
  // A fresh node: the dialogue's own texts.
  for (int q = 1; q <= config_question_count; ++q) {
    const question_texts texts = texts_of_question(q, "9", nullptr);
    const config_question& question = config_questions()[static_cast<std::size_t>(q - 1)];
    EXPECT_EQ(texts.shown_before, question.shown_before);
    EXPECT_EQ(texts.prompt, q == 7 ? prefix_question_prompt("9") : std::string(question.prompt));
  }
}

}  // namespace
}  // namespace vel
