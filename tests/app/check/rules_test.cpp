// The check run's list rules: AUTOPASS.CTL, NUMBERS.CTL and LAMERS.CTL
// lines and files.
#include <gtest/gtest.h>

#include "app/check/control_lists.h"
#include "support/test_support.h"

namespace vel {
namespace {

TEST(ControlLists, NameLinesMatchWholeNamesWithoutRegardToCase) {
  struct row {
    const char* line;
    const char* alias;
    const char* full_name;
    bool matches;
  };
  const row rows[] = {
      {"john smith", "Johnny", "John Smith", true},   // the full name
      {"john smith", "JOHN SMITH", "Fred Bloggs", true},  // the alias
      {"john smith ", "Johnny", "John Smith", false},  // a trailing space stays
      {"john smith ", "JOHN SMITH", "Fred Bloggs", false},
      {" john smith", "Johnny", "John Smith", false},
      {"SMITH", "Johnny", "John Smith", false},       // a part of the name is no match
      {"", "", "John Smith", true},                   // an empty alias, an empty line
      {"", "Johnny", "John Smith", false},
      {"A. LAMER", "a. lamer", "x", true},
      {"\x8e\x99", "\x8e\x99", "x", true},              // 8-bit bytes compared as they are
      {"\x84", "\x8e", "x", false},                   // no folding beyond a-z
  };
  for (const row& r : rows)
    EXPECT_EQ(name_line_matches(r.line, r.alias, r.full_name), r.matches)
        << "line \"" << r.line << "\" alias \"" << r.alias << "\" name \"" << r.full_name << "\"";
}

TEST(ControlLists, NumberLinesMatchExactly) {
  struct row {
    const char* line;
    const char* voice;
    const char* data;
    bool matches;
  };
  const row rows[] = {
      {"000", "000", "(03) 9123-4567", true},
      {"000", "(000)", "(03) 9123-4567", false},
      {"000", "000-000", "(03) 9123-4567", false},
      {"911", "(03) 9876-5432", "911", true},  // the data number too
      {"911 ", "911", "911", false},
      {"", "123456789", "123456789", false},   // blank numbers carry the placeholder
      {"abc", "ABC", "x", false},              // case-sensitive
  };
  for (const row& r : rows)
    EXPECT_EQ(number_line_matches(r.line, r.voice, r.data), r.matches)
        << "line \"" << r.line << "\" voice \"" << r.voice << "\" data \"" << r.data << "\"";
}

TEST(ControlLists, ListFilesAreReadAsDosText) {
  test::temp_dir dir;
  dir.write("AUTOPASS.CTL", "Fred\r\nJOHN SMITH\r\n");
  EXPECT_TRUE(name_list_contains(dir.file("AUTOPASS.CTL"), "x", "John Smith"));
  EXPECT_FALSE(name_list_contains(dir.file("AUTOPASS.CTL"), "x", "Fred Smith"));

  // Lone LF and lone CR end lines as well; ^Z ends the list.
  dir.write("LAMERS.CTL", "A. Lamer\nB. Lamer\rC. Lamer\x1a" "D. Lamer\r\n");
  for (const char* name : {"A. Lamer", "b. lamer", "C. LAMER"})
    EXPECT_TRUE(name_list_contains(dir.file("LAMERS.CTL"), name, "x")) << name;
  EXPECT_FALSE(name_list_contains(dir.file("LAMERS.CTL"), "D. Lamer", "x"));

  // A single empty line matches an empty alias.
  dir.write("EMPTY.CTL", "\r\n");
  EXPECT_TRUE(name_list_contains(dir.file("EMPTY.CTL"), "", "John Smith"));
  EXPECT_FALSE(name_list_contains(dir.file("EMPTY.CTL"), "Johnny", "John Smith"));

  dir.write("NUMBERS.CTL", test::crlf({"000", "199", "911", "11444"}));
  EXPECT_TRUE(number_list_contains(dir.file("NUMBERS.CTL"), "555-1234", "11444"));
  EXPECT_FALSE(number_list_contains(dir.file("NUMBERS.CTL"), "(000)", "123456789"));
}

}  // namespace
}  // namespace vel
