// Files at a path: only regular files opened, the presence test's deletion
// of an empty file, and the case-insensitive lookup of DOS names.
#include "door/regular_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "door/errors.h"
#include "door/text_append.h"
#include "door/text_file.h"
#include "support/shared_files_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::temp_dir;

TEST(TextFile, OnlyRegularFilesAreOpened) {
  temp_dir dir;
  dir.write("REAL", "real\r\n");
  test::make_fifo(dir.file("FIFO"));
  ::mkdir(dir.file("DIR").c_str(), 0755);
  test::make_symlink(dir.file("REAL"), dir.file("LINK"));
  test::make_symlink("/dev/zero", dir.file("DEVICE"));
  // Reading follows a link the sysop made to a regular file; nothing
  // blocks on the FIFO or reads the device.
  EXPECT_EQ(read_dos_lines(dir.file("LINK")), std::vector<std::string>{"real"});
  for (const char* name : {"FIFO", "DIR", "DEVICE"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(read_dos_lines(dir.file(name)), run_time_error);
    EXPECT_THROW(present_unless_empty(dir.file(name)), run_time_error);
  }
  // Writing goes through no link at all.
  for (const char* name : {"FIFO", "DIR", "DEVICE", "LINK"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(append_lines(dir.file(name), {"x"}, file_access::everyone), run_time_error);
  }
  EXPECT_EQ(dir.read("REAL"), "real\r\n");
  try {
    read_dos_lines(dir.file("FIFO"));
  } catch (const run_time_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + dir.file("FIFO") + ": not a regular file");
  }
}

TEST(TextFile, PresenceTestDeletesOnlyAnEmptyFile) {
  temp_dir dir;
  dir.write("EMPTY", "");
  dir.write("FULL", "x");
  EXPECT_FALSE(present_unless_empty(dir.file("EMPTY")));
  EXPECT_FALSE(dir.exists("EMPTY"));
  EXPECT_TRUE(present_unless_empty(dir.file("FULL")));
  EXPECT_FALSE(present_unless_empty(dir.file("MISSING")));
  EXPECT_FALSE(dir.exists("MISSING"));
}

TEST(TextFile, FindsDosNamesWhateverTheirCase) {
  temp_dir dir;
  dir.write("door.sys", "x");
  dir.write("VELMORAN.ANS", "x");
  EXPECT_EQ(find_dos_file(dir.file("DOOR.SYS")), dir.file("door.sys"));
  EXPECT_EQ(find_dos_file(dir.file("velmoran.ans")), dir.file("VELMORAN.ANS"));
  EXPECT_EQ(find_dos_file(dir.file("MISSING")), dir.file("MISSING"));
}

}  // namespace
}  // namespace vel
