// Files at a path: only regular files opened, the presence test's deletion
// of an empty file, and the case-insensitive lookup of DOS names.
#include "door/regular_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/errors.h"
#include "door/posix/directory_names.h"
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

// The presence test keeps the file it found open for the reading after
// it, which still reads what the path names then: the same file, another
// one put in its place, or none.
TEST(TextFile, TheReadingAfterThePresenceTestReadsWhatThePathNamesThen) {
  temp_dir dir;
  const std::string path = dir.file("LIST");
  dir.write("LIST", "first\r\n");
  ASSERT_EQ(examine_regular_file(path), file_presence::present);
  EXPECT_EQ(read_dos_lines(path), std::vector<std::string>{"first"});

  ASSERT_EQ(examine_regular_file(path), file_presence::present);
  dir.write("NEW", "second\r\n");
  ASSERT_EQ(::rename(dir.file("NEW").c_str(), path.c_str()), 0);
  EXPECT_EQ(read_dos_lines(path), std::vector<std::string>{"second"});

  ASSERT_EQ(examine_regular_file(path), file_presence::present);
  dir.remove("LIST");
  EXPECT_THROW(read_dos_lines(path), run_time_error);
  // Seen again by the next look, emptied in place.
  dir.write("LIST", "third\r\n");
  ASSERT_EQ(examine_regular_file(path), file_presence::present);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(examine_regular_file(path), file_presence::empty);
}

// Taken right after the test, the file found is read without a second
// look; a drop file read at the start is read again from its start.
TEST(TextFile, AFileFoundOrReadIsOpenedOnce) {
  temp_dir dir;
  const std::string path = dir.file("DOOR.SYS");
  dir.write("DOOR.SYS", "one\r\ntwo\r\n");
  ASSERT_EQ(examine_regular_file(path), file_presence::present);
  dir.write("NEW", "other\r\n");
  ASSERT_EQ(::rename(dir.file("NEW").c_str(), path.c_str()), 0);
  std::vector<std::string> lines;
  ASSERT_TRUE(read_first_dos_lines(open_examined_file(path), path, 1, lines, read_options{}.byte_limit));
  EXPECT_EQ(lines, std::vector<std::string>{"one"});

  struct stat info {};
  unique_fd fd = open_regular_file(path, O_RDONLY, info);
  dos_text_reader reader(std::move(fd), path, read_options{}.byte_limit);
  EXPECT_EQ(reader.read_line(), "other");
  keep_for_reading(path, reader.release(), info);
  EXPECT_EQ(examine_regular_file(path), file_presence::present);
  EXPECT_EQ(read_dos_lines(path), std::vector<std::string>{"other"});
  // Without a test kept, the file is opened as any reading opens it.
  EXPECT_EQ(read_first_dos_lines(open_examined_file(path), path, 1, lines, read_options{}.byte_limit), true);
  EXPECT_THROW(read_first_dos_lines(open_examined_file(dir.file("MISSING")), dir.file("MISSING"), 1, lines,
                                    read_options{}.byte_limit),
               run_time_error);
}

// A check run reads a directory's names once: a name found without regard
// to case stays found, one that appears later in another case is looked up
// afresh only once the names are forgotten; exact names are always looked
// for first.
TEST(TextFile, RememberedDirectoryNamesAreReadOnce) {
  temp_dir dir;
  dir.write("lamers.ctl", "x");
  remember_directory_names(true);
  EXPECT_EQ(find_dos_file(dir.file("LAMERS.CTL")), dir.file("lamers.ctl"));
  EXPECT_EQ(find_dos_file(dir.file("NUMBERS.CTL")), dir.file("NUMBERS.CTL"));
  dir.write("numbers.ctl", "x");
  dir.write("AUTOPASS.CTL", "x");
  EXPECT_EQ(find_dos_file(dir.file("NUMBERS.CTL")), dir.file("NUMBERS.CTL"));
  EXPECT_EQ(find_dos_file(dir.file("autopass.ctl")), dir.file("autopass.ctl"));
  EXPECT_EQ(find_dos_file(dir.file("AUTOPASS.CTL")), dir.file("AUTOPASS.CTL"));
  remember_directory_names(true);
  EXPECT_EQ(find_dos_file(dir.file("NUMBERS.CTL")), dir.file("numbers.ctl"));
  EXPECT_EQ(find_dos_file(dir.file("autopass.ctl")), dir.file("AUTOPASS.CTL"));
  remember_directory_names(false);
  dir.write("allusers.dat", "x");
  EXPECT_EQ(find_dos_file(dir.file("ALLUSERS.DAT")), dir.file("allusers.dat"));
}

}  // namespace
}  // namespace vel
