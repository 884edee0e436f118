// The table of the settings files: every line once, every question once,
// and rows whose parts agree with each other.
#include "app/frame/settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace vel {
namespace {

// The expected number starts at 1 and rises with the rows, so a gap, a repeat or two swapped rows
// fails at the first row out of place.
TEST(SettingsTable, EveryLineOnceInLineOrderWithASettingOfItsOwn) {
  std::vector<std::string settings::*> fields;
  std::set<std::string_view> names;
  int expected_line = 1;
  for (const settings_line& row : settings_lines()) {
    EXPECT_EQ(row.line, expected_line++);
    ASSERT_NE(row.field, nullptr) << "line " << row.line;
    // Pointers to members can be compared for equality but not ordered, so the fields seen so far
    // sit in a vector and are counted, where the names can use a set.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), row.field), 0) << "line " << row.line << " shares its setting";
    fields.push_back(row.field);
    EXPECT_FALSE(row.name.empty()) << "line " << row.line;
    EXPECT_TRUE(names.insert(row.name).second) << "line " << row.line << " shares its name " << row.name;
    // Comparing addresses proves that the lookup by field gives back the table's own row and not
    // merely an equal one.
    EXPECT_EQ(&settings_line_of(row.field), &row) << row.name;
  }
  // This word is read from COLOURS.CFG, so it is a member of settings without a row here; looking
  // it up must throw.
  EXPECT_THROW(settings_line_of(&settings::passed_word), std::invalid_argument);
}

TEST(SettingsTable, EachQuestionAskedOnceAndItsTextsAgreeWithItsLine) {
  std::set<int> asked;
  for (const settings_line& row : settings_lines()) {
    const std::string where = "line " + std::to_string(row.line);
    if (row.yes_no) {
      EXPECT_TRUE(row.fresh_value == "Y" || row.fresh_value == "N") << where;
    }
    // Question 0 marks a line that is never asked. It may carry no texts, and it skips the checks
    // below so that 0 does not enter the set of asked numbers.
    if (row.question == 0) {
      EXPECT_TRUE(row.prompt.empty() && row.shown_before.empty() && row.shown_default.empty()) << where;
      continue;
    }
    EXPECT_TRUE(asked.insert(row.question).second) << where << " shares question " << row.question;
    EXPECT_FALSE(row.prompt.empty() && row.shown_before.empty()) << where;
    EXPECT_GE(row.max_chars, 1) << where;
    // What Enter gives, as the prompt names it (the prefix question's
    // prompt is built by the dialogue).
    if (!row.prompt.empty()) {
      // An empty default is found at position 0 of any prompt, so a question that names no default
      // passes.
      EXPECT_NE(row.prompt.find(row.shown_default), std::string_view::npos) << where;
    }
    if (row.yes_no) {
      // The capital letter is what Enter gives: a fresh value of "Y" must be shown as "Y/n".
      EXPECT_EQ(row.shown_default, row.fresh_value == "Y" ? "Y/n" : "y/N") << where;
    }
    if (row.is_password) {
      EXPECT_TRUE(row.fresh_value.empty()) << where << ": the build's password is its default";
    }
  }
  // The set holds distinct numbers, so 21 of them with 1 as the lowest and 21 as the highest leave
  // no gap in the numbering.
  ASSERT_EQ(asked.size(), 21u);
  EXPECT_EQ(*asked.begin(), 1);
  EXPECT_EQ(*asked.rbegin(), 21);
}

// The line number carries on from the words into the pairs: a word takes one line, a pair two.
TEST(ColoursTable, WordsThenPairsFillEveryLineOnce) {
  int expected_line = 1;
  for (const colour_word_line& row : colour_word_lines()) {
    EXPECT_EQ(row.line, expected_line++);
    EXPECT_NE(row.field, nullptr);
  }
  std::vector<colour_pair settings::*> fields;
  // The pairs kept as plain numbers fill spare_colours_29_42 from line 29.
  std::size_t numbers = 0;
  for (const colour_pair_line& row : colour_pair_lines()) {
    EXPECT_EQ(row.line, expected_line) << "line " << row.line;
    expected_line += 2;
    if (row.field == nullptr) {
      EXPECT_EQ(row.line, 29 + static_cast<int>(numbers)) << "line " << row.line;
      EXPECT_TRUE(row.spare) << "line " << row.line;
      numbers += 2;
    } else {
      EXPECT_EQ(std::count(fields.begin(), fields.end(), row.field), 0) << "line " << row.line << " shares its pair";
      fields.push_back(row.field);
    }
  }
  // After the last pair expected_line stands one past the end of the file.
  EXPECT_EQ(expected_line - 1, colours_line_count);
  EXPECT_EQ(numbers, settings{}.spare_colours_29_42.size());
}

}  // namespace
}  // namespace vel
