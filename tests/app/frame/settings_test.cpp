// VELMORAN.CFG and COLOURS.CFG: line counts, the lamer password held in
// upper case, the default colours written for a missing or empty file, and
// colour lines by the leading-number rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/frame/settings.h"
#include "frame_fixture.h"

namespace vel {
namespace {

using test::crlf;
using test::default_colour_file_lines;
using test::default_settings_lines;

// Each value names its own one-based line, so a setting filled from the wrong line shows which
// line it came from.
std::vector<std::string> numbered_lines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("value " + std::to_string(i));
  return lines;
}

// Three things are checked for each file: the result, the text settings_problem makes of it, and
// the lines handed back in the details. A ^Z ends the file, so the row with 20 lines before it and
// 7 after counts as 20 although 27 are stored.
TEST(LoadSettings, SettingsFileLineCounts) {
  struct row {
    const char* what;
    std::string file;  // VELMORAN.CFG bytes; "-" for no file
    settings_load_result result;
    const char* problem;  // after the file's path
  };
  const std::string lines27 = crlf(numbered_lines(27));
  const row rows[] = {
      {"27 lines, the last unterminated", lines27.substr(0, lines27.size() - 2), settings_load_result::loaded, ""},
      {"27 lines", lines27, settings_load_result::loaded, ""},
      {"30 lines", crlf(numbered_lines(30)), settings_load_result::loaded, ""},
      {"26 lines", crlf(numbered_lines(26)), settings_load_result::too_short, " has only 26 of the 27 lines it must have"},
      {"27 lines after a ^Z", crlf(numbered_lines(20)) + "\x1a" + crlf(numbered_lines(7)), settings_load_result::too_short,
       " has only 20 of the 27 lines it must have"},
      {"no file", "-", settings_load_result::settings_missing, " is missing"},
      {"zero bytes", "", settings_load_result::settings_empty, " is empty"},
  };
  for (const row& r : rows) {
    test::in_node_dir node;
    // A missing file and one of zero bytes give different results, so "no file" needs a mark of
    // its own and cannot be the empty string.
    if (r.file != "-") node.dir.write("VELMORAN.CFG", r.file);
    // A whole colours file is put in place so that the result depends on VELMORAN.CFG alone.
    node.dir.write("COLOURS.CFG", crlf(default_colour_file_lines()));
    settings values;
    settings_load_details details;
    EXPECT_EQ(load_settings(values, details), r.result) << r.what;
    if (r.result == settings_load_result::loaded) {
      EXPECT_EQ(values.min_phone_length, "value 1") << r.what;
      EXPECT_EQ(values.reserved_27, "value 27") << r.what;
      // Lines past the 27th are accepted but not kept: the file of 30 lines hands back the same 27
      // as the file of 27.
      EXPECT_EQ(details.settings_lines, numbered_lines(27)) << r.what;
    } else {
      EXPECT_EQ(settings_problem(r.result, details), node.dir.file("VELMORAN.CFG") + r.problem) << r.what;
      // The details stay empty unless VELMORAN.CFG is whole, even where some of its lines could be
      // read.
      EXPECT_TRUE(details.settings_lines.empty()) << r.what;
    }
    // Nothing is deleted: the caller of the load decides what follows.
    EXPECT_EQ(node.dir.exists("VELMORAN.CFG"), r.file != "-") << r.what;
  }
}

TEST(LoadSettings, ShortSettingsFileStillGivesTheLinesItHas) {
  // The configuration dialogue carries line 6 on from them.
  test::in_node_dir node;
  auto lines = default_settings_lines();
  lines[5] = "Q";
  lines.resize(10);
  node.dir.write("VELMORAN.CFG", crlf(lines));
  settings values;
  EXPECT_EQ(load_settings(values), settings_load_result::too_short);
  EXPECT_EQ(values.reserved_6, "Q");
  EXPECT_EQ(values.area_code_lead_digits, "");
}

// A directory under the file's name exists but cannot be read as a file. That must throw, and not
// pass for a missing or empty file, which are ordinary results a caller can act on.
TEST(LoadSettings, UnreadableSettingsAreARunTimeError) {
  test::in_node_dir node;
  ::mkdir(node.dir.file("VELMORAN.CFG").c_str(), 0755);
  settings values;
  EXPECT_THROW(load_settings(values), run_time_error);
}

TEST(LoadSettings, ValuesByLineAndLamerPasswordUpperCased) {
  test::in_node_dir node;
  auto lines = default_settings_lines();
  lines[10] = "  The Lair  ";   // kept as read, blanks and all
  lines[11] = "sEcret1x";
  lines[18] = "addpass";        // only line 12 is upper-cased
  node.dir.write("velmoran.cfg", crlf(lines));  // as a Linux tool may name it
  node.dir.write("COLOURS.CFG", crlf(default_colour_file_lines()));
  settings values;
  ASSERT_EQ(load_settings(values), settings_load_result::loaded);
  EXPECT_EQ(values.bbs_name, "  The Lair  ");
  EXPECT_EQ(values.lamer_password, "SECRET1X");
  EXPECT_EQ(values.add_lamer_password, "addpass");
  EXPECT_EQ(values.hang_up_duplicates, "Y");
  EXPECT_EQ(values.exit_delay, "2");
  EXPECT_EQ(values.new_user_password, " ");
  EXPECT_EQ(values.password_mask_char, "\xFE");
}

// Both cases must end alike: the load succeeds, the default file stands on disk, and the values in
// memory are already the defaults, without a second load.
TEST(LoadSettings, MissingOrEmptyColoursFileGetsTheDefaults) {
  for (bool empty_file : {false, true}) {
    test::in_node_dir node;
    node.dir.write("VELMORAN.CFG", crlf(default_settings_lines()));
    if (empty_file) node.dir.write("COLOURS.CFG", "");
    settings values;
    ASSERT_EQ(load_settings(values), settings_load_result::loaded);
    EXPECT_EQ(node.dir.read("COLOURS.CFG"), crlf(default_colour_file_lines()));
    // The program's own default lines are held against the fixture's separate list, so a change to
    // one of them alone fails here.
    EXPECT_EQ(default_colour_lines(), default_colour_file_lines());
    EXPECT_EQ(values.passed_word, "Passed");
    EXPECT_EQ(values.failed_word, "Failed");
    EXPECT_EQ(values.pass_colour.fg, 14);
    EXPECT_EQ(values.pass_colour.bg, 1);
    EXPECT_EQ(values.fail_colour.fg, 15);
    EXPECT_EQ(values.lamer_field_colour.bg, 0);
    EXPECT_EQ(values.more_prompt_colour.fg, 14);
    EXPECT_EQ(values.spare_colours_29_42[0], 3);
    EXPECT_EQ(values.spare_colours_29_42[10], 15);
    EXPECT_EQ(values.spare_colours_29_42[11], 4);
    EXPECT_EQ(values.spare_colours_29_42[13], 0);
  }
}

// A colour line is never refused. Text after the number is dropped, a line without a number gives
// 0, blanks between digits are skipped so that " 1 3" is 13, a fraction is rounded so that 2.6 is
// 3, and 99999 stops at 32767, the largest value the 16-bit field can hold.
TEST(LoadSettings, ColourLinesByLeadingNumber) {
  struct row {
    const char* line3;
    std::int16_t fg;
  };
  const row rows[] = {{"12abc", 12}, {"abc", 0}, {"", 0}, {" 1 3", 13}, {"2.6", 3}, {"-1", -1}, {"99999", 32767}};
  for (const row& r : rows) {
    test::in_node_dir node;
    node.dir.write("VELMORAN.CFG", crlf(default_settings_lines()));
    auto colours = default_colour_file_lines();
    colours[2] = r.line3;
    node.dir.write("COLOURS.CFG", crlf(colours));
    settings values;
    ASSERT_EQ(load_settings(values), settings_load_result::loaded) << r.line3;
    EXPECT_EQ(values.pass_colour.fg, r.fg) << r.line3;
    EXPECT_EQ(node.dir.read("COLOURS.CFG"), crlf(colours)) << "a present file is never rewritten";
  }
}

// Defaults are written just for a missing or empty file. One line short is an error instead, and
// the file stays as it was, so colours the sysop has set are not overwritten.
TEST(LoadSettings, ShortColoursFileIsNotRepaired) {
  test::in_node_dir node;
  node.dir.write("VELMORAN.CFG", crlf(default_settings_lines()));
  auto colours = default_colour_file_lines();
  colours.pop_back();
  node.dir.write("COLOURS.CFG", crlf(colours));
  settings values;
  settings_load_details details;
  EXPECT_EQ(load_settings(values, details), settings_load_result::too_short);
  EXPECT_EQ(node.dir.read("COLOURS.CFG"), crlf(colours));
  EXPECT_EQ(settings_problem(settings_load_result::too_short, details),
            node.dir.file("COLOURS.CFG") + " has only 41 of the 42 lines it must have");
  // The result too_short can mean either file. Filled settings lines in the details tell that the
  // colours file is the short one.
  EXPECT_EQ(details.settings_lines, default_settings_lines()) << "VELMORAN.CFG itself is whole";
}

// Setting the values from lines and writing them out again must give the same 27 lines, which
// catches two settings swapped in one direction only. The lamer password stays "value 12" here:
// the upper-casing belongs to the load, not to this conversion.
TEST(SettingsLines, LineOrderBothWays) {
  const auto lines = numbered_lines(27);
  settings values;
  set_settings_from_lines(values, lines);
  EXPECT_EQ(values.hang_up_duplicates, "value 5");
  EXPECT_EQ(values.bbs_name, "value 11");
  EXPECT_EQ(values.lamer_password, "value 12");
  EXPECT_EQ(values.log_file, "value 16");
  EXPECT_EQ(values.exit_delay, "value 21");
  EXPECT_EQ(values.new_user_password_required, "value 23");
  EXPECT_EQ(settings_file_lines(values), lines);
}

}  // namespace
}  // namespace vel
