// The program's own reading of DORINFO1.DEF and DOOR.SYS in the RA
// directory: lines taken, files too short or missing, the screen length.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/frame/caller_details.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;

TEST(CallerDetails, ValuesFromBothFiles) {
  test::temp_dir dir;
  test::caller_fixture caller;
  caller.first_name = "JOHN";
  caller.last_name = " ";
  caller.node = " 4";
  caller.alias = "";
  dir.write("DORINFO1.DEF", test::dorinfo_text(caller));
  dir.write("DOOR.SYS", test::door_sys_text(caller));
  const auto outcome = read_caller_details(dir.path);
  ASSERT_EQ(outcome.result, caller_details_result::read);
  EXPECT_EQ(outcome.details.first_name, "JOHN");
  EXPECT_EQ(outcome.details.last_name, " ");
  EXPECT_EQ(outcome.details.node_number, " 4");
  EXPECT_EQ(outcome.details.voice_number, "(03) 9876-5432");
  EXPECT_EQ(outcome.details.data_number, "(03) 9123-4567");
  EXPECT_EQ(outcome.details.screen_length, "23");
  EXPECT_EQ(outcome.details.alias, "");
}

TEST(CallerDetails, FilesFoundInLowerCaseAndDirectoryTrimmed) {
  test::temp_dir dir;
  dir.write("dorinfo1.def", test::dorinfo_text({}));
  dir.write("door.sys", test::door_sys_text({}));
  for (const std::string& ra : {dir.path, "  " + dir.path + "  "}) {
    const auto outcome = read_caller_details(ra);
    ASSERT_EQ(outcome.result, caller_details_result::read) << outcome.failed_path;
    EXPECT_EQ(outcome.details.first_name, "John");
    EXPECT_EQ(outcome.details.alias, "Johnny");
  }
}

TEST(CallerDetails, MissingEmptyOrShortFilesFailNamingThePath) {
  struct row {
    const char* what;
    std::string dorinfo;   // "-" for no file
    std::string door_sys;
    const char* failed;    // the file named, "" for none
    const char* reason;    // after its path
  };
  const std::vector<std::string> seven(7, "x"), eight(8, "x"), lines35(35, "x"), lines36(36, "x");
  const row rows[] = {
      {"both fine at their least", crlf(eight), crlf(lines36), "", ""},
      {"DORINFO1.DEF missing: the names from DOOR.SYS", "-", crlf(lines36), "", ""},
      {"DORINFO1.DEF empty: the names from DOOR.SYS", "", crlf(lines36), "", ""},
      {"DORINFO1.DEF of 7 lines", crlf(seven), crlf(lines36), "DORINFO1.DEF", " has only 7 of the 8 lines the door reads"},
      {"DOOR.SYS missing", crlf(eight), "-", "DOOR.SYS", " is missing"},
      {"DOOR.SYS of 35 lines", crlf(eight), crlf(lines35), "DOOR.SYS", " has only 35 of the 36 lines the door reads"},
      {"neither file", "-", "-", "DORINFO1.DEF", " is missing, and {dir}/DOOR.SYS is missing"},
      {"DOOR.SYS of 35 lines and no DORINFO1.DEF", "-", crlf(lines35), "DOOR.SYS",
       " has only 35 of the 36 lines the door reads"},
      {"last line unterminated", crlf(eight).substr(0, 3 * 8 - 2), crlf(lines36).substr(0, 3 * 36 - 2), "", ""},
  };
  for (const row& r : rows) {
    test::temp_dir dir;
    if (r.dorinfo != "-") dir.write("DORINFO1.DEF", r.dorinfo);
    if (r.door_sys != "-") dir.write("DOOR.SYS", r.door_sys);
    const auto outcome = read_caller_details(dir.path);
    if (*r.failed == '\0') {
      EXPECT_EQ(outcome.result, caller_details_result::read) << r.what;
    } else {
      EXPECT_EQ(outcome.result, caller_details_result::read_failure) << r.what;
      EXPECT_EQ(outcome.failed_path, dir.path + "/" + r.failed) << r.what;
      std::string reason = r.reason;
      if (const std::size_t at = reason.find("{dir}"); at != std::string::npos) reason.replace(at, 5, dir.path);
      EXPECT_EQ(outcome.reason, dir.path + "/" + r.failed + reason) << r.what;
    }
  }
  test::temp_dir dir;
  dir.write("DORINFO1.DEF", "");
  read_caller_details(dir.path);
  EXPECT_FALSE(dir.exists("DORINFO1.DEF")) << "an empty drop file is deleted by the test";
}

// Boards that write one drop file per door: DOOR.SYS line 10 split at its
// first blank, as long as there is no DORINFO1.DEF beside it.
TEST(CallerDetails, WithoutDorinfoTheNamesComeFromDoorSysLineTen) {
  struct row {
    const char* line10;
    const char* first;
    const char* last;
  };
  const row rows[] = {
      {"JOHN SMITH", "JOHN", "SMITH"},         {"Mary Ann  de Vries", "Mary", "Ann  de Vries"},
      {"PRINCE", "PRINCE", ""},                {" LEADING", "", "LEADING"},
      {"TRAILING ", "TRAILING", ""},           {"", "", ""},
  };
  for (const row& r : rows) {
    test::temp_dir dir;
    std::vector<std::string> lines = test::dos_lines(test::door_sys_text({}));
    lines[9] = r.line10;
    dir.write("DOOR.SYS", crlf(lines));
    const auto outcome = read_caller_details(dir.path);
    ASSERT_EQ(outcome.result, caller_details_result::read) << r.line10 << ": " << outcome.reason;
    EXPECT_TRUE(outcome.names_from_door_sys);
    EXPECT_EQ(outcome.details.first_name, r.first) << r.line10;
    EXPECT_EQ(outcome.details.last_name, r.last) << r.line10;
    EXPECT_EQ(outcome.details.alias, "Johnny");

    // Beside a DORINFO1.DEF nothing changes.
    test::caller_fixture other;
    other.first_name = "OTHER";
    other.last_name = "NAME";
    dir.write("DORINFO1.DEF", test::dorinfo_text(other));
    const auto both = read_caller_details(dir.path);
    EXPECT_FALSE(both.names_from_door_sys);
    EXPECT_EQ(both.details.first_name, "OTHER");
    EXPECT_EQ(both.details.last_name, "NAME");
  }
}

// Only looking: an empty DORINFO1.DEF is taken for missing, and stays.
TEST(CallerDetails, LookingOnlyDeletesNothing) {
  test::temp_dir dir;
  dir.write("DORINFO1.DEF", "");
  dir.write("DOOR.SYS", test::door_sys_text({}));
  const auto outcome = read_caller_details(dir.path, drop_file_look::look_only);
  ASSERT_EQ(outcome.result, caller_details_result::read);
  EXPECT_TRUE(outcome.names_from_door_sys);
  EXPECT_STREQ(outcome.dorinfo_absence, "empty");
  EXPECT_TRUE(dir.exists("DORINFO1.DEF"));
}

TEST(CallerDetails, NoDirectoryNeverReadsTheWorkingDirectorysFiles) {
  test::temp_dir dir;
  dir.write("DORINFO1.DEF", test::dorinfo_text({}));
  dir.write("DOOR.SYS", test::door_sys_text({}));
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.path.c_str()), 0);
  const auto blanks = read_caller_details("   ");
  const auto missing = read_caller_details(dir.path + "/gone");
  const auto not_a_directory = read_caller_details(dir.path + "/DOOR.SYS");
  ASSERT_EQ(::chdir(previous), 0);

  EXPECT_EQ(blanks.result, caller_details_result::read_failure);
  EXPECT_EQ(blanks.failed_path, "/DORINFO1.DEF");
  EXPECT_EQ(blanks.reason, "/DORINFO1.DEF: RA holds only blanks, so it names no drop-file directory");
  EXPECT_EQ(missing.result, caller_details_result::read_failure);
  EXPECT_EQ(missing.reason, dir.path + "/gone/DORINFO1.DEF cannot be read: the RA directory " + dir.path +
                                "/gone: No such file or directory");
  EXPECT_EQ(not_a_directory.reason, dir.path + "/DOOR.SYS/DORINFO1.DEF cannot be read: the RA directory " + dir.path +
                                        "/DOOR.SYS: Not a directory");

  dir.remove("DORINFO1.DEF");
  ASSERT_EQ(::mkdir(dir.file("DORINFO1.DEF").c_str(), 0755), 0);
  EXPECT_THROW(read_caller_details(dir.path), run_time_error) << "a directory in place of the file";
}

TEST(CallerDetails, ScreenLengthCorrected) {
  struct row {
    const char* line21;
    const char* length;
  };
  const row rows[] = {{"0", "23"},  {"", "23"},   {"x", "23"},  {"40", "23"},
                      {"24", "23"}, {"23", "23"}, {"12", "12"}, {"-5", "-5"}, {" 20 ", " 20 "}};
  for (const row& r : rows) {
    test::temp_dir dir;
    test::caller_fixture caller;
    caller.screen_length = r.line21;
    dir.write("DORINFO1.DEF", test::dorinfo_text(caller));
    dir.write("DOOR.SYS", test::door_sys_text(caller));
    const auto outcome = read_caller_details(dir.path);
    ASSERT_EQ(outcome.result, caller_details_result::read);
    EXPECT_EQ(outcome.details.screen_length, r.length) << '"' << r.line21 << '"';
  }
}

}  // namespace
}  // namespace vel
