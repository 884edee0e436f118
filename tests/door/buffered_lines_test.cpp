// Taking several lines at once from the DOS text reader's buffer (the user
// database scan reads its records so) gives exactly the lines that reading
// them one by one gives, whatever the line ends, wherever the blocks end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/text_file.h"
#include "support/test_support.h"

namespace vel {
namespace {

// Every line of the file, taken four at a time while the reader has them,
// one by one otherwise.
std::vector<std::string> lines_in_fours(const std::string& path) {
  dos_text_reader reader(path);
  std::vector<std::string> lines;
  std::string_view four[4];
  for (;;) {
    if (reader.take_buffered_lines(four, 4)) {
      for (auto line : four) lines.emplace_back(line);
      continue;
    }
    if (reader.at_end()) break;
    lines.push_back(reader.read_line());
  }
  return lines;
}

// A text of about `size` bytes of short lines ended by CR LF, LF or CR at
// random, with tabs and other control bytes inside the lines, empty lines,
// and now and then a line longer than the reader's 64-byte look-ahead.
std::string mixed_text(std::size_t size, unsigned seed, bool only_crlf) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r"};
  std::string text;
  while (text.size() < size) {
    int length = pick(0, 9) == 0 ? pick(60, 300) : pick(0, 14);
    for (int i = 0; i < length; ++i) {
      int kind = pick(0, 30);
      text += kind == 0 ? '\t' : kind == 1 ? '\x1b' : kind == 2 ? '\x01' : kind == 3 ? '\xfe' : static_cast<char>(pick('0', 'z'));
    }
    text += only_crlf ? "\r\n" : ends[pick(0, 4)];
  }
  return text;
}

TEST(DosTextReader, LinesTakenInFoursAreTheLinesReadOneByOne) {
  struct row {
    const char* what;
    std::string text;
  };
  std::string long_line(70 * 1024, 'L');
  const row rows[] = {
      {"mixed line ends over several blocks", mixed_text(900 * 1024, 1, false)},
      {"CR LF only over several blocks", mixed_text(900 * 1024, 2, true)},
      {"^Z in the middle ends the file", mixed_text(300 * 1024, 3, true) + "ab\x1a" "cd\r\nef\r\n" + mixed_text(1000, 4, true)},
      {"last line without a line end", mixed_text(5000, 5, false) + "tail"},
      {"line over the length limit", "a\r\nb\r\n" + long_line + "\r\nc\r\nd\r\ne\r\nf\r\n"},
      {"short file", "1\r\n2\r\n3\r\n"},
      {"empty lines only", std::string(200, '\n')},
      {"empty file", ""},
  };
  for (const auto& r : rows) {
    test::temp_dir dir;
    dir.write("F", r.text);
    EXPECT_EQ(lines_in_fours(dir.file("F")), read_dos_lines(dir.file("F"))) << r.what;
  }
}

TEST(DosTextReader, EveryPlaceOfABlockEndInsideARecordGivesTheSameLines) {
  // A CR LF, a lone CR and a lone LF each put at every offset around the
  // end of the first block the reader takes in (256 KiB).
  const std::size_t block = 256 * 1024;
  for (const char* end : {"\r\n", "\r", "\n"}) {
    for (std::size_t shift = 0; shift < 80; ++shift) {
      std::string text(block - 70 + shift, 'x');
      for (std::size_t at = 10; at + 12 < text.size(); at += 11) text[at] = '\n';
      text += end;
      text += "one\r\ntwo\r\nthree\r\nfour\r\nfive";
      test::temp_dir dir;
      dir.write("F", text);
      ASSERT_EQ(lines_in_fours(dir.file("F")), read_dos_lines(dir.file("F"))) << "shift " << shift;
    }
  }
}

}  // namespace
}  // namespace vel
