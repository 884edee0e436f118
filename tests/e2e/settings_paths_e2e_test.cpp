// Settings as a sysop edits them on Linux, through the real VELMORAN: a
// file name with trailing blanks names the file without them, and numbers
// far out of range are clamped before the door counts with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::run_options;
using test::settings_with;
using test::temp_dir;

TEST(SettingsOnLinux, LogFileWithTrailingBlanksIsTheSameFile) {
  temp_dir dir;
  test::write_check_node(dir, {}, settings_with({{16, "VELMORAN.LOG   "}}));
  run_options options;
  options.mode = "CHECK";
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_TRUE(door.wait_for("Now Returning To Unknown BBS, Please Wait..")) << door.output();
  EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
  EXPECT_NE(dir.read("VELMORAN.LOG").find("Velmoran Exited.."), std::string::npos);
  EXPECT_FALSE(dir.exists("VELMORAN.LOG   "));
}

TEST(SettingsOnLinux, HugeLamerHeaderLengthStillPagesEveryName) {
  // From 23 header lines on, every name waits for its More prompt; a count
  // past the largest int must not wrap round and stop the paging.
  for (const char* header : {"2147483647", "99999999999"}) {
    SCOPED_TRACE(header);
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{22, header}}));
    for (const char* screen : {"TITLE", "MAIN", "LAMER"}) dir.write(std::string(screen) + ".ANS", crlf({std::string(screen) + " SCREEN"}));
    dir.write("LAMERS.CTL", crlf({"FIRST LAMER", "SECOND LAMER", "THIRD LAMER"}));
    run_options options;
    options.mode = "LAMER";
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(door.wait_for("TITLE SCREEN"));
    door.send(" ");
    ASSERT_TRUE(door.wait_for("MAIN SCREEN"));
    door.send("3");
    const std::string more = "More(Y/n): ";
    std::size_t from = 0;
    for (const char* name : {"First Lamer", "Second Lamer", "Third Lamer"}) {
      ASSERT_TRUE(door.wait_for_from(from, more)) << name << ": " << door.output();
      from = door.output().find(more, from) + more.size();
      door.send("\r");
      ASSERT_TRUE(door.wait_for_from(from, name)) << door.output();
    }
    ASSERT_TRUE(door.wait_for("Press Any Key To Continue..")) << door.output();
    EXPECT_EQ(count_of(door.output(), "More(Y/n): "), 3u);
    door.send(" ");
    ASSERT_TRUE(door.wait_for("MAIN SCREEN"));
    door.send("q");
    EXPECT_EQ(door.wait_exit(), 0);
  }
}

}  // namespace
}  // namespace vel
