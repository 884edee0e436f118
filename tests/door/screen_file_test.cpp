// Screen files: sent as stored in pieces of 12 bytes, the missing-file
// text, and the P pause.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door_rig.h"
#include "support/test_support.h"

namespace vel::test {
namespace {

using writes_list = std::vector<std::string>;

// For an ANSI caller.
const std::string heading = "\x1b[2J\x1b[HPress P to Pause\r\n\r\n";

TEST(ShowFile, SendsTheFileAsStoredInPiecesOfTwelve) {
  temp_dir dir;
  // The pieces are cut by bytes, with no regard for the codes: the first 12 are the colour code
  // and "Hello", the next 12 the reset and " there, ", and the last 6 "you!" with the line end.
  const std::string picture = "\x1b[1;33mHello\x1b[0m there, you!\r\n";  // 30 bytes
  ASSERT_EQ(picture.size(), 30u);
  dir.write("HANGUP.ANS", picture);
  door_rig rig(1);
  show_file(rig.door, dir.file("HANGUP.ANS"));
  EXPECT_EQ(rig.writes(), (writes_list{heading, picture.substr(0, 12), picture.substr(12, 12), picture.substr(24)}));
  // The local screen interpreted the codes.
  EXPECT_EQ(row_text(rig.door.screen, 3).substr(0, 20), "Hello there, you!   ");
  // Attribute 14 is bright yellow: 33 sets colour 6 and the bold code 1 adds 8.
  EXPECT_EQ(cell_at(rig.door.screen, 3, 1).attr, 14);
}

TEST(ShowFile, TheHeadingClearsBothScreensAsTheCallersTerminalClears) {
  struct clear_case {
    int emulation;
    std::string clear;
  };
  for (const clear_case& c : {clear_case{0, "\f"}, clear_case{1, "\x1b[2J\x1b[H"}, clear_case{2, "\f"}}) {
    SCOPED_TRACE(c.emulation);
    temp_dir dir;
    dir.write("HANGUP.ANS", "Bye");
    door_rig rig(c.emulation);
    // Puts text on row 1 first. If the heading did not clear the local screen, this text would
    // still be there and the heading would start further down.
    show_line(rig.door, "the check screen");
    // Takes what has been sent so far, so that received() below returns only the output of
    // show_file.
    rig.writes();
    show_file(rig.door, dir.file("HANGUP.ANS"));
    EXPECT_EQ(rig.received(), c.clear + "Press P to Pause\r\n\r\nBye");
    EXPECT_EQ(row_text(rig.door.screen, 1).substr(0, 17), "Press P to Pause ");
    EXPECT_EQ(row_text(rig.door.screen, 3).substr(0, 4), "Bye ");
  }
}

TEST(ShowFile, FoundWhateverTheLetterCaseAndEmptyFileShowsTheHeading) {
  temp_dir dir;
  // An empty file counts as found: the heading goes out and the missing-file text does not.
  dir.write("hangup.ans", "");
  door_rig rig(1);
  show_file(rig.door, dir.file("HANGUP.ANS"));
  EXPECT_EQ(rig.writes(), writes_list{heading});
}

TEST(ShowFile, MissingFileShowsTheTextAndWaits) {
  temp_dir dir;
  door_rig rig(1);
  // With one tick for each wait the delay is measured exactly. Larger steps could hide a delay
  // that is a few ticks off 72.
  rig.ticks_per_wait = 1;
  const auto start = rig.ticks;
  show_file(rig.door, dir.file("HANGUP.ANS"));
  EXPECT_EQ(rig.writes(), writes_list{"\r\n\r\nData file not found.\r\n\r\n"});
  EXPECT_EQ(rig.ticks - start, 72);
}

TEST(ShowFile, AFifoInThePicturesPlaceIsRefusedWithoutBlocking) {
  temp_dir dir;
  // No writer ever opens this FIFO, so an ordinary open for reading would block the test for good.
  ASSERT_EQ(::mkfifo(dir.file("HANGUP.ANS").c_str(), 0644), 0);
  door_rig rig(1);
  try {
    show_file(rig.door, dir.file("HANGUP.ANS"));
    ADD_FAILURE() << "a FIFO was shown as a screen file";
  } catch (const run_time_error& e) {
    EXPECT_NE(std::string(e.what()).find("HANGUP.ANS: not a regular file"), std::string::npos) << e.what();
  }
  // The refusal comes before the heading is sent, so the caller's screen is left as it was.
  EXPECT_TRUE(rig.writes().empty());
}

TEST(ShowFile, PauseKeys) {
  struct pause_case {
    const char* name;
    std::string key;
    bool key_during_pause;
    // A pause that nothing ends lasts 15 waits. The keys that do not pause must cost no wait at
    // all.
    int waits;  // idle waits of one unit each
  };
  const pause_case cases[] = {
      {"p pauses for the limit", "p", false, 15},
      {"P pauses until a key", "P", true, 1},
      {"another key is thrown away", "S", false, 0},
      {"an arrow is one key, thrown away whole", "\x1b[A", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const std::string picture(40, '*');
    dir.write("MAIN.ANS", picture);
    door_rig rig(1);
    // The key is sent before the file is shown, so it is already waiting when show_file first
    // looks for one.
    rig.send(c.key);
    // In the P row a second key arrives during the first wait, so the pause ends after 1 wait
    // instead of 15.
    rig.on_wait = [&](door_rig& r) {
      if (c.key_during_pause && r.idle_waits == 1) r.send("x");
    };
    show_file(rig.door, dir.file("MAIN.ANS"));
    EXPECT_EQ(rig.idle_waits, c.waits);
    // A pause only delays the picture: all 40 bytes still arrive, with nothing added.
    EXPECT_EQ(rig.received(), heading + picture);
    // The key that ended the pause was thrown away.
    EXPECT_EQ(read_key(rig.door), "");
  }
}

}  // namespace
}  // namespace vel::test
