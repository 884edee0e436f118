// DOS text files read: line ends, ^Z, long lines, reading in place, a byte
// limit and a shared lock.
#include "door/text_file.h"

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

// Read in place, a reader hands out the lines it reads by read(), across
// window ends (a CR LF split by one, a line longer than a window); a file
// cut short under its window is told, and the file is read again from a
// line by read().
TEST(DosTextReader, ReadInPlaceGivesTheSameLinesAndTellsAFileCutShort) {
  temp_dir dir;
  const std::size_t window = 4096;
  std::string text = std::string(window - 1, 'a') + "\r\n" + std::string(3 * window, 'b') + "\nlast\rone";
  for (int i = 0; text.size() < 5 * window; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "\x1a after the end";
  dir.write("F", text);
  const auto expected = read_dos_lines(dir.file("F"));
  dos_text_reader reader(dir.file("F"));
  reader.read_in_place(window);
  std::vector<std::string> got;
  while (!reader.at_end()) got.push_back(reader.read_line());
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(reader.cut_short());

  dos_text_reader cut(dir.file("F"));
  cut.read_in_place(8 * window);
  ASSERT_FALSE(cut.at_end());
  EXPECT_EQ(cut.read_line(), std::string(window - 1, 'a'));
  const std::uint64_t second = cut.next_line_offset();
  ASSERT_EQ(::truncate(dir.file("F").c_str(), static_cast<off_t>(window + 100)), 0);
  while (!cut.at_end()) cut.read_line();  // zeros now, not the file's bytes
  EXPECT_TRUE(cut.cut_short());
  cut.read_again_from(second);
  EXPECT_FALSE(cut.cut_short());
  EXPECT_EQ(cut.read_line(), std::string(99, 'b'));  // the file now ends inside that line
  EXPECT_TRUE(cut.at_end());
}

TEST(DosTextReader, MissingFileIsARunTimeError) {
  temp_dir dir;
  EXPECT_THROW(read_dos_lines(dir.file("NONE")), run_time_error);
  EXPECT_THROW(read_dos_lines(dir.path), run_time_error);
}

TEST(DosTextReader, ByteLimitEndsTheFileThere) {
  temp_dir dir;
  dir.write("F", "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(read_dos_lines(dir.file("F"), read_options{.byte_limit = 7}), (std::vector<std::string>{"one", "tw"}));
  EXPECT_EQ(read_dos_lines(dir.file("F"), read_options{.shared_lock = true}),
            (std::vector<std::string>{"one", "two", "three"}));
}

}  // namespace
}  // namespace vel
