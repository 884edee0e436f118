// Removing a name from the lamer list.
#include "app/lamers/lamer_list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door/errors.h"
#include "support/test_support.h"

namespace vel {
namespace {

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

TEST(LamerListFile, RewriteReplacesTheListThroughTheNewFile) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED BLOGGS\r\n\r\nJOE BLOW\nfred bloggs\r\nLAST LINE");
  remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), " Fred Bloggs");
  EXPECT_EQ(dir.read("LAMERS.CTL"), "\r\nJOE BLOW\r\nLAST LINE\r\n");
  EXPECT_FALSE(dir.exists("LAMERS.NEW"));
}

TEST(LamerListFile, MissingListIsARunTimeErrorAndNoNewFileIsMade) {
  test::temp_dir dir;
  EXPECT_THROW(remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "x"), run_time_error);
  EXPECT_FALSE(dir.exists("LAMERS.NEW"));
  EXPECT_FALSE(dir.exists("LAMERS.CTL"));
}

TEST(LamerListFile, FailedRewriteLeavesTheOldListWhole) {
  test::temp_dir dir;
  dir.write("LAMERS.CTL", "FRED\r\nJOE\r\n");
  // The new list cannot be created where a directory stands in its way.
  ASSERT_EQ(::mkdir(dir.file("LAMERS.NEW").c_str(), 0755), 0);
  EXPECT_THROW(remove_from_lamer_list(dir.file("LAMERS.CTL"), dir.file("LAMERS.NEW"), "fred"), run_time_error);
  EXPECT_EQ(dir.read("LAMERS.CTL"), "FRED\r\nJOE\r\n");
}

}  // namespace
}  // namespace vel
