// The check run's pure rules: list matching, the log line, the full name,
// the database header's name and the password attempt limit.
#include <gtest/gtest.h>

#include <ctime>

#include "app/check/check_run.h"
#include "app/check/control_lists.h"
#include "app/check/lamer_password.h"
#include "app/frame/activity_log.h"
#include "app/frame/password_entry.h"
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

TEST(ActivityLog, EntryLineIsDateTimeStemAndText) {
  std::tm at{};
  at.tm_year = 124;
  at.tm_mon = 2;
  at.tm_mday = 5;
  at.tm_hour = 9;
  at.tm_min = 7;
  at.tm_sec = 3;
  EXPECT_EQ(log_entry_line("05-03-2024", at, "VEL00003", "text"), "05-03-2024 09:07:03 VEL00003 text");
  EXPECT_EQ(log_entry_line("05-03-2024", at, "VELLOCAL", "Incorrect Password: "),
            "05-03-2024 09:07:03 VELLOCAL Incorrect Password: ");
  at.tm_hour = 0;
  at.tm_min = 0;
  at.tm_sec = 0;
  // The header gives the time before the date.
  EXPECT_EQ(log_header_line("2.72/Professional", at, "05-03-2024"),
            "Velmoran Version 2.72/Professional Log File. Created: 00:00:00 05-03-2024");
  at.tm_hour = 23;
  at.tm_min = 59;
  at.tm_sec = 59;
  EXPECT_EQ(log_entry_line("05-03-2024", at, "VEL00001", "x"), "05-03-2024 23:59:59 VEL00001 x");
}

TEST(CheckRun, FullNameAndTheDatabaseHeaderName) {
  struct row {
    const char* first;
    const char* last;
    const char* full;
  };
  const row rows[] = {
      {"John", "Smith", "John Smith"},
      {"John", "", "John"},
      {"John", " ", "John"},
      {"John", "  ", "John   "},  // only a single blank counts as none
      {"", "Smith", " Smith"},
  };
  for (const row& r : rows) EXPECT_EQ(caller_full_name(r.first, r.last), r.full) << r.first << "|" << r.last;

  for (const char* name : {"USERINFO.DAT FILE 00000", "usERinfo.dat file 00000", "  userinfo.dat FILE 00000  "})
    EXPECT_TRUE(is_database_header_name(name)) << name;
  for (const char* name : {"USERINFO.DAT FILE 0000", "USERINFO.DAT  FILE 00000", "USERINFO.DAT"})
    EXPECT_FALSE(is_database_header_name(name)) << name;
}

TEST(LamerPassword, OnlyAWholePositiveLimitEndsTheAttempts) {
  struct row {
    const char* setting;
    int attempts;
    bool exhausted;
  };
  const row rows[] = {
      {"3", 2, false}, {"3", 3, true},  {"3 tries", 3, true}, {"1", 1, true},
      {"0", 0, false}, {"0", 1, false}, {"-3", 3, false},     {"2.5", 2, false},
      {"2.5", 3, false}, {"", 0, false}, {"abc", 0, false},  {"4", 5, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(password_attempts_exhausted(r.attempts, r.setting), r.exhausted)
        << "\"" << r.setting << "\" after " << r.attempts;
}

}  // namespace
}  // namespace vel
