// Files written whole: atomic replacement keeping the old file and its
// mode, and the leftover temporaries of killed processes.
#include "door/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/errors.h"
#include "support/shared_files_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::temp_dir;

TEST(TextFile, ReplaceKeepsTheOldFileWhenItCannotWrite) {
  temp_dir dir;
  ::mkdir(dir.file("ro").c_str(), 0755);
  std::string path = dir.file("ro/LAMERS.CTL");
  replace_file(path, "OLD\r\n", file_access::owner_only);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (::geteuid() != 0) {  // root writes into read-only directories anyway
    ::chmod(dir.file("ro").c_str(), 0555);
    EXPECT_THROW(replace_file(path, "NEW\r\n"), run_time_error);
    ::chmod(dir.file("ro").c_str(), 0755);
    EXPECT_EQ(dir.read("ro/LAMERS.CTL"), "OLD\r\n");
  }
  replace_file(path, "NEW\r\n");
  EXPECT_EQ(dir.read("ro/LAMERS.CTL"), "NEW\r\n");
}

TEST(TextFile, ReplaceKeepsTheModeTheSysopGaveTheFile) {
  temp_dir dir;
  const std::string path = dir.file("VELMORAN.CFG");
  replace_file(path, "SECRET\r\n", file_access::owner_only);
  EXPECT_EQ(test::file_mode(path), 0600u);
  ::chmod(path.c_str(), 0640);
  replace_file(path, "OTHER\r\n", file_access::owner_only);
  EXPECT_EQ(test::file_mode(path), 0640u);
  // A link in the file's place is replaced, never written through.
  dir.write("TARGET", "target\r\n");
  test::make_symlink(dir.file("TARGET"), path);
  replace_file(path, "NEW\r\n", file_access::owner_only);
  EXPECT_EQ(dir.read("TARGET"), "target\r\n");
  EXPECT_EQ(test::file_mode(path), 0600u);
}

TEST(TextFile, LeftoverTemporariesOfKilledProcessesAreRemovedLiveOnesKept) {
  temp_dir dir;
  const std::string path = dir.file("VELMORAN.CFG");
  dir.write("VELMORAN.CFG.tmp-AbC123", "left by a killed run");
  dir.write("VELMORAN.CFG.tmp-Live99", "being written");
  dir.write("VELMORAN.CFG.new-999999999", "an older name, process gone");
  const std::string own = "VELMORAN.CFG.new-" + std::to_string(::getpid());
  dir.write(own, "an older name, process alive");
  dir.write("VELMORAN.CFG.tmp-toolong1", "not a temporary name");
  // One another node is making this moment: created without permissions,
  // not yet locked.
  dir.write("VELMORAN.CFG.tmp-Made00", "");
  ::chmod(dir.file("VELMORAN.CFG.tmp-Made00").c_str(), 0);
  test::held_flock live(dir.file("VELMORAN.CFG.tmp-Live99"));
  replace_file(path, "NEW\r\n");
  EXPECT_TRUE(dir.exists("VELMORAN.CFG.tmp-Made00"));
  EXPECT_FALSE(dir.exists("VELMORAN.CFG.tmp-AbC123"));
  EXPECT_FALSE(dir.exists("VELMORAN.CFG.new-999999999"));
  EXPECT_TRUE(dir.exists("VELMORAN.CFG.tmp-Live99"));
  EXPECT_TRUE(dir.exists(own));
  EXPECT_TRUE(dir.exists("VELMORAN.CFG.tmp-toolong1"));
}

}  // namespace
}  // namespace vel
