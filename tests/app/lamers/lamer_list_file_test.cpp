// Removing a name from the lamer list.
#include "app/lamers/lamer_list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "door/errors.h"
#include "support/shared_files_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

// Names are compared with the blanks at both ends removed and letter case ignored, while inner
// blanks count. Typing "  john smith " therefore drops three of the nine lines: the plain one, the
// one with a leading space and the one with trailing spaces. What is kept must come back unchanged
// and in its old order.
TEST(LamerListFile, RemovalKeepsEveryOtherLineByteForByte) {
  const std::vector<std::string> list = {
      "JOHN SMITH",     // stored by the add function
      " John sMith",    // mixed case, leading space
      "JOHN  SMITH",    // inner spaces differ
      "JOHN SMITHS",    // a letter differs
      "",               // blank lines stay
      " ",
      "A. Lamer",
      "john smith   ",  // trailing spaces
      "\xE9T\xC9 SMITH",  // 8-bit bytes are kept as they are
  };
  struct row {
    std::string typed;
    std::vector<std::string> kept;
  };
  const row rows[] = {
      {"  john smith ", {"JOHN  SMITH", "JOHN SMITHS", "", " ", "A. Lamer", "\xE9T\xC9 SMITH"}},
      {"a. lamer", {"JOHN SMITH", " John sMith", "JOHN  SMITH", "JOHN SMITHS", "", " ", "john smith   ",
                    "\xE9T\xC9 SMITH"}},
      {"nobody", list},
  };
  for (const row& r : rows) EXPECT_EQ(lines_without_lamer(list, r.typed), r.kept) << "typed \"" << r.typed << "\"";
}

// The rewrite drops both spellings of the name and ends the remaining lines with CR LF, including
// the one that had a bare LF and the last one, which had no ending. The text of the kept lines
// does not change.
TEST(LamerListFile, RewriteReplacesTheListThroughTheNewFile) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED BLOGGS\r\n\r\nJOE BLOW\nfred bloggs\r\nLAST LINE");
  remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), " Fred Bloggs");
  EXPECT_EQ(dir.read("LAMERS.CTL"), "\r\nJOE BLOW\r\nLAST LINE\r\n");
  // After a successful removal nothing may be left under the new file's name.
  EXPECT_FALSE(dir.exists("LAMERS.NEW"));
}

// The list has to be found before the new file is created; otherwise a failed removal would leave
// a stray LAMERS.NEW, or an empty list where there was none.
TEST(LamerListFile, MissingListIsARunTimeErrorAndNoNewFileIsMade) {
  test::temp_dir dir;
  EXPECT_THROW(remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "x"), run_time_error);
  EXPECT_FALSE(dir.exists("LAMERS.NEW"));
  EXPECT_FALSE(dir.exists("LAMERS.CTL"));
}

// The old list may be replaced only once the new one has been written, so a failure on the way
// costs no names.
TEST(LamerListFile, FailedRewriteLeavesTheOldListWhole) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED\r\nJOE\r\n");
  // The new list cannot be created where a directory stands in its way.
  ASSERT_EQ(::mkdir(dir.file("LAMERS.NEW").c_str(), 0755), 0);
  EXPECT_THROW(remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "fred"), run_time_error);
  EXPECT_EQ(dir.read("LAMERS.CTL"), "FRED\r\nJOE\r\n");
}

// Writing through a link would overwrite the user database, and opening a FIFO for writing can
// block until a reader comes, so both are refused. A plain file left half written is no obstacle:
// its content is discarded and the removal goes through.
TEST(LamerListFile, WhateverStandsAsLamersNewIsNeverWrittenThrough) {
  struct row {
    const char* what;
    std::function<void(const test::temp_dir&)> plant;
    bool refused;
  };
  const row rows[] = {
      {"a link to the user database",
       [](const test::temp_dir& d) { test::make_symlink(d.file("USERINFO.DAT"), d.file("LAMERS.NEW")); }, true},
      {"a FIFO", [](const test::temp_dir& d) { test::make_fifo(d.file("LAMERS.NEW")); }, true},
      {"a regular file a killed removal left", [](const test::temp_dir& d) { d.write("LAMERS.NEW", "HALF A LI"); },
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir dir;
    dir.write("LAMERS.CTL", "FRED\r\nJOE\r\n");
    dir.write("USERINFO.DAT", "USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n");
    r.plant(dir);
    if (r.refused) {
      EXPECT_THROW(remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "fred"), run_time_error);
      EXPECT_EQ(dir.read("LAMERS.CTL"), "FRED\r\nJOE\r\n");
    } else {
      remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "fred");
      EXPECT_EQ(dir.read("LAMERS.CTL"), "JOE\r\n");
      EXPECT_FALSE(dir.exists("LAMERS.NEW"));
    }
    // Checked for all rows, since the database must keep its content whether the removal was
    // refused or not.
    EXPECT_EQ(dir.read("USERINFO.DAT"), "USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n");
    struct stat list {};
    // lstat does not follow links, so a link moved into the list's place would be seen as a link
    // here.
    ASSERT_EQ(::lstat(dir.file("LAMERS.CTL").c_str(), &list), 0);
    EXPECT_TRUE(S_ISREG(list.st_mode));
  }
}

// The lock is what tells this file from a leftover: an unlocked LAMERS.NEW is reused, a locked one
// belongs to a running writer. The removal throws and does not wait, and both files keep their
// content.
TEST(LamerListFile, ALamersNewBeingWrittenIsLeftAlone) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED\r\n");
  dir.write("LAMERS.NEW", "another process's list");
  test::held_flock writer(dir.file("LAMERS.NEW"));
  EXPECT_THROW(remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "fred"), run_time_error);
  EXPECT_EQ(dir.read("LAMERS.NEW"), "another process's list");
  EXPECT_EQ(dir.read("LAMERS.CTL"), "FRED\r\n");
}

// The list is replaced by a newly made file, which would otherwise get default permissions; the
// old mode has to be carried over to it.
TEST(LamerListFile, RewriteKeepsTheModeTheSysopGaveTheList) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED\r\nJOE\r\n");
  ::chmod(dir.file("LAMERS.CTL").c_str(), 0640);
  remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "joe");
  EXPECT_EQ(test::file_mode(dir.file("LAMERS.CTL")), 0640u);
}

// Another node's change holds the list: the removal waits, then works on
// the list as that change left it.
TEST(LamerListFile, RemovalWaitsForTheListAndKeepsWhatWasAddedMeanwhile) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED\r\nJOE\r\n");
  // Held through a pointer so that the lock can be released in the middle of the test.
  auto other_node = std::make_unique<test::held_flock>(dir.file("LAMERS.CTL"));
  std::thread removal([&] { remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "fred"); });
  // The removal must already be waiting for the lock before the list is changed. Without this it
  // might start after the rename, and the test would pass without any waiting.
  ASSERT_TRUE(test::wait_for_lock_waiter(static_cast<int>(::getpid()), dir.file("LAMERS.CTL")));
  dir.write("OTHER.NEW", "FRED\r\nJOE\r\nADDED\r\n");
  // The rename puts a different file under the list's name while the removal waits on the old one.
  // Once it has the lock it must work on the file now under that name, or the line ADDED would be
  // lost.
  ASSERT_EQ(::rename(dir.file("OTHER.NEW").c_str(), dir.file("LAMERS.CTL").c_str()), 0);
  // The lock has to go before the join: the removal cannot finish while it is held, and the join
  // would wait forever.
  other_node.reset();
  removal.join();
  EXPECT_EQ(dir.read("LAMERS.CTL"), "JOE\r\nADDED\r\n");
}

}  // namespace
}  // namespace vel
