// The keyboard decoder as a table: terminal bytes -> door keys and sysop
// keys, with and without the ESC delay having passed.
#include "door/posix/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/posix/console.h"

namespace vel {
namespace {

// The braces build the string from two characters, so the leading zero byte is kept. The cast is
// needed for scan codes above 127, such as 133 and 134 for F11 and F12.
std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct key_case {
  const char* name;
  std::string bytes;
  // True when the ESC delay has passed, so an unfinished sequence must be settled now instead of
  // waiting for more bytes.
  bool waited;
  std::vector<std::string> keys;
  std::vector<int> sysop_keys;
  // What the decoder must leave in the buffer for the next read. It is empty once everything has
  // been turned into keys or dropped.
  std::string left_pending;
};

TEST(ConsoleKeys, DecodesTerminalBytes) {
  // An Alt key is reported as its negative scan code, Alt-X as -45, or as the plain character
  // where it has none, like the comma. In ESC ESC x the first ESC is a key by itself and the
  // second joins x. ESC [ 1 waits while more may come and is dropped after the delay, but a bare
  // ESC [ then counts as Alt-[. A dropped sequence goes up to its final byte, so after forty
  // digits and "~" the c still arrives.
  const std::vector<key_case> cases = {
      {"ordinary keys", "aZ\r", false, {"a", "Z", "\r"}, {}, ""},
      {"backspace as the PC's", "\x7f\b", false, {"\b", "\b"}, {}, ""},
      {"Alt-X", "\x1bx", false, {}, {-45}, ""},
      {"Alt-X upper case", "\x1bX", false, {}, {-45}, ""},
      {"Alt-J then a key", "\x1bjq", false, {"q"}, {-36}, ""},
      {"Alt digits and signs", "\x1b" "1\x1b" "0\x1b-\x1b=", false, {}, {-120, -129, -130, -131}, ""},
      {"Alt of a key without a scan code", "\x1b,", false, {}, {','}, ""},
      {"lone ESC waits", "\x1b", false, {}, {}, "\x1b"},
      {"lone ESC after the delay", "\x1b", true, {"\x1b"}, {}, ""},
      {"ESC ESC", "\x1b\x1bx", false, {"\x1b"}, {-45}, ""},
      {"ESC [ after the delay is Alt-[", "\x1b[", true, {}, {'['}, ""},
      {"ESC O after the delay is Alt-O", "\x1bO", true, {}, {-24}, ""},
      {"F1 and F4 (SS3)", "\x1bOP\x1bOS", false, {extended(59), extended(62)}, {}, ""},
      {"F1 (VT220)", "\x1b[11~", false, {extended(59)}, {}, ""},
      {"F5 to F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", false,
       {extended(63), extended(64), extended(68), extended(133), extended(134)}, {}, ""},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", false, {extended(59), extended(63)}, {}, ""},
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA", false,
       {extended(72), extended(80), extended(77), extended(75), extended(72)}, {}, ""},
      {"cursor key with modifier", "\x1b[1;5A", false, {extended(72)}, {}, ""},
      {"editing keys", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false,
       {extended(71), extended(79), extended(71), extended(79), extended(82), extended(83), extended(73), extended(81)},
       {}, ""},
      {"split sequence waits", "\x1b[1", false, {}, {}, "\x1b[1"},
      {"split sequence dropped after the delay", "\x1b[1", true, {}, {}, ""},
      {"unknown sequence dropped", "\x1b[99~a\x1b[Zb", false, {"a", "b"}, {}, ""},
      {"overlong sequence dropped", "\x1b[" + std::string(40, '1') + "~c", false, {"c"}, {}, ""},
      {"UTF-8 e acute is 130", "\xc3\xa9", false, {"\x82"}, {}, ""},
      {"UTF-8 box drawing", "\xe2\x95\x90", false, {"\xcd"}, {}, ""},
      {"UTF-8 without a code page 437 byte dropped", "\xe2\x82\xac" "a", false, {"a"}, {}, ""},
      {"split UTF-8 waits", "\xc3", false, {}, {}, "\xc3"},
      {"broken UTF-8 dropped", "\xc3" "a\xff" "b", false, {"a", "b"}, {}, ""},
  };
  for (const auto& c : cases) {
    // Works on a copy because the decoder takes bytes off the front of its buffer, and what
    // remains is checked afterwards.
    std::string pending = c.bytes;
    std::deque<std::string> keys;
    std::deque<int> sysop;
    decode_console_keys(pending, c.waited, keys, sysop);
    // The queues are deques and the table holds vectors, so they are converted for the comparison.
    // Order counts as well as content.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), c.keys) << c.name;
    EXPECT_EQ(std::vector<int>(sysop.begin(), sysop.end()), c.sysop_keys) << c.name;
    EXPECT_EQ(pending, c.left_pending) << c.name;
  }
}

TEST(ConsoleKeys, SplitSequenceCompletesOnTheNextRead) {
  // The start of F12, ESC [ 24 ~, cut in the middle of its number. Nothing may come out yet,
  // because ESC [ 2 ~ would be the Insert key.
  std::string pending = "\x1b[2";
  std::deque<std::string> keys;
  std::deque<int> sysop;
  decode_console_keys(pending, false, keys, sysop);
  EXPECT_TRUE(keys.empty());
  // New input is added behind the kept bytes, as a later read would do, and the whole sequence
  // then decodes to scan code 134.
  pending += "4~";
  decode_console_keys(pending, false, keys, sysop);
  // Stops the test here if the count is wrong, since the next line would otherwise index an empty
  // queue.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], extended(134));
}

TEST(CodePage437, GlyphsBothWays) {
  struct glyph_case {
    int byte;
    char32_t glyph;
  };
  // Unlike the caller's line, where control bytes pass through, this table gives them glyphs too:
  // 27 is an arrow and 13 a note.
  const glyph_case cases[] = {{0, U' '},        {1, U'☺'},  {2, U'☻'},  {7, U'•'},   {13, U'♪'},  {27, U'←'},
                              {31, U'▼'},       {32, U' '}, {65, U'A'}, {127, U'⌂'}, {128, U'Ç'}, {130, U'é'},
                              {176, U'░'},      {205, U'═'}, {219, U'█'}, {224, U'α'}, {254, U'■'}, {255, U'\u00a0'}};
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.byte)), c.glyph) << c.byte;
    // Bytes 0 and 32 are both drawn as a blank, so the way back cannot return both. They are
    // checked in one direction.
    if (c.byte != 0 && c.byte != 32) {
      EXPECT_EQ(unicode_to_cp437(c.glyph), c.byte) << c.byte;
    }
  }
  // Every byte has a glyph of its own, so none is lost on the console.
  for (int a = 1; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b) ASSERT_NE(cp437_to_unicode(static_cast<std::uint8_t>(a)), cp437_to_unicode(static_cast<std::uint8_t>(b))) << a << " " << b;
  // A character without a byte gives -1, which cannot be mistaken for any byte from 0 to 255.
  EXPECT_EQ(unicode_to_cp437(U'€'), -1);
}

}  // namespace
}  // namespace vel
