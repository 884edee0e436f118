// DOS text files: line ends, ^Z, long lines, one-write appends, atomic
// replacement and the case-insensitive lookup.
#include "door/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/errors.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::temp_dir;

TEST(DosTextReader, LineEndsAndEndOfFile) {
  struct row { std::string bytes; std::vector<std::string> lines; };
  const row rows[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\nb\x1a" "c\r\n", {"a", "b"}},
      {"\x1a" "a\r\n", {}},
      {"", {}},
      {std::string("\xfe\x82\x00x\r\n", 6), {std::string("\xfe\x82\x00x", 4)}},
  };
  for (const auto& r : rows) {
    temp_dir dir;
    dir.write("F", r.bytes);
    EXPECT_EQ(read_dos_lines(dir.file("F")), r.lines) << r.bytes;
  }
}

TEST(DosTextReader, CrLfSplitAcrossBlocksIsOneLineEnd) {
  temp_dir dir;
  // The CR is the last byte of the first block the reader takes in.
  std::string filler;
  for (int i = 0; i < 2621; ++i) filler += std::string(99, 'y') + "\n";
  std::string last(256 * 1024 - 1 - filler.size(), 'x');
  dir.write("F", filler + last + "\r\nnext\r\n");
  auto lines = read_dos_lines(dir.file("F"));
  ASSERT_EQ(lines.size(), 2623u);
  EXPECT_EQ(lines[2621], last);
  EXPECT_EQ(lines[2622], "next");
}

TEST(DosTextReader, OverlongLinesAreCut) {
  temp_dir dir;
  std::string huge(1024 * 1024, 'y');
  dir.write("F", huge + "\r\nshort\r\n");
  auto lines = read_dos_lines(dir.file("F"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), dos_text_reader::max_line_length);
  EXPECT_EQ(lines[1], "short");
}

TEST(DosTextReader, MissingFileIsARunTimeError) {
  temp_dir dir;
  EXPECT_THROW(read_dos_lines(dir.file("NONE")), run_time_error);
  EXPECT_THROW(read_dos_lines(dir.path), run_time_error);
}

TEST(TextFile, AppendsWholeLinesAndCreatesTheFile) {
  temp_dir dir;
  append_lines(dir.file("LOG"), {"one", "two"});
  append_text(dir.file("LOG"), "three\r\n", true);
  EXPECT_EQ(dir.read("LOG"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_THROW(append_text(dir.file("no/such/dir"), "x"), run_time_error);
}

TEST(TextFile, ReplaceKeepsTheOldFileWhenItCannotWrite) {
  temp_dir dir;
  ::mkdir(dir.file("ro").c_str(), 0755);
  std::string path = dir.file("ro/LAMERS.CTL");
  replace_file(path, "OLD\r\n", 0600);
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
