// What the program hands the door layer: the door texts and parameters.
#include <gtest/gtest.h>

#include "app/frame/door_texts.h"

namespace vel {
namespace {

// Fills caller records by hand, runs them through make_door_texts and compares the fields that
// come back with literal text, control bytes included. The banner test looks at fixed column
// positions, the second test at the constant texts and at the record fields that must come through
// unchanged. The last test pins the numbers of a default door_parameters.
TEST(DoorTexts, StatusBannerCarriesBothTags) {
  struct row {
    const char* graphics;
    const char* emulation;  // columns 66-72
  };
  // The tag is set flush right in seven columns: "(ASCII)" fills them, "(AVT)" gets two blanks in
  // front. An empty graphics field gives seven blanks, so the columns behind it stay put.
  const row rows[] = {{"0", "(ASCII)"}, {"1", " (ANSI)"}, {"2", "  (AVT)"}, {"5", "  (AVT)"}, {"", "       "}};
  for (const row& r : rows) {
    caller_record record;
    record.graphics = r.graphics;
    const door_texts t = make_door_texts(record);
    ASSERT_EQ(t.status_banner.size(), 80u);
    // Offsets count from 0, so 65 is column 66.
    EXPECT_EQ(t.status_banner.substr(65, 7), r.emulation) << r.graphics;
    EXPECT_EQ(t.status_banner.substr(72, 1), " ");
    EXPECT_EQ(t.status_banner.substr(73, 6), " (LNX)");
    EXPECT_NE(t.status_banner.find("Velmoran"), std::string::npos);
  }
}

TEST(DoorTexts, FixedTextsAndRecordFields) {
  caller_record record;
  record.user_name = "John Smith";
  record.location = "Melbourne";
  record.baud_text = "2400";
  record.com_port = "COM1:";
  record.graphics = "1";
  record.time_left = "60";
  const door_texts t = make_door_texts(record);
  EXPECT_EQ(t.chat_entered, "\f\r\n\r\nSysop Chat Mode Entered...");
  // The blank after \xFE also ends the hex escape; an E directly behind it would be read as
  // another digit.
  EXPECT_EQ(t.chat_hint, "\xFE ESC to End Chat Mode\r\n");
  EXPECT_EQ(t.idle_warning, "\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.");
  EXPECT_EQ(t.pause_heading, "\fPress P to Pause\r\n");
  EXPECT_EQ(t.time_limit, "\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n");
  EXPECT_EQ(t.shell_banner, "Sysop DOS Shell Function:\r\n\r\nType EXIT to return to door");
  EXPECT_EQ(t.low_time_warning, "\r\n**** Warning: Less than 2 minutes remaining this call.\r\n");
  EXPECT_EQ(t.returning, "  Returning to BBS...");
  EXPECT_EQ(t.minutes_suffix, " min. ");
  EXPECT_TRUE(t.sysop_typing_colour.empty());
  EXPECT_EQ(t.user_name, "John Smith");
  EXPECT_EQ(t.location, "Melbourne");
  EXPECT_EQ(t.baud_text, "2400");
  EXPECT_EQ(t.com_port, "COM1:");
  EXPECT_EQ(t.time_left, "60");
}

// The program runs the layer with its default parameters.
TEST(DoorParameters, Values) {
  const door_parameters d{};
  // Paired with expected by position: a new parameter goes into both lists at the same place.
  const int got[] = {d.hang_up_delay,    d.pause_limit,        d.inactivity_limit, d.no_carrier_delay,
                     d.file_missing_delay, d.caller_lines,     d.status_attribute, d.low_time_threshold,
                     d.shell_row,        d.baud_column};
  const int expected[] = {55, 15, 999, 18, 72, 23, 27, 120, 5, 42};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(got[i], expected[i]) << "parameter " << i;
}

}  // namespace
}  // namespace vel
