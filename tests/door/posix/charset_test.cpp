// UTF-8 on the caller's line: code page 437 glyphs out, the caller's UTF-8
// keys back into code page 437, byte streams in and out as tables.
#include "door/posix/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel {
namespace {

// The conversion appends to its output, so each call starts from an empty string.
std::string encoded(std::string_view text) {
  std::string out;
  append_cp437_as_utf8(text, out);
  return out;
}

// The decoder is the caller's, so a character cut off at the end of one call can be finished by
// the next.
std::string decoded(std::string_view bytes, utf8_decoder& decoder) {
  std::string keys;
  for (char c : bytes) {
    const int key = utf8_decode_byte(decoder, static_cast<std::uint8_t>(c));
    // A negative result means this byte yields no key, either because the character is unfinished
    // or because it was dropped.
    if (key >= 0) keys.push_back(static_cast<char>(key));
  }
  return keys;
}

TEST(Utf8Output, GlyphsForHighBytesControlsUntouched) {
  struct output_case {
    const char* name;
    std::string text;
    std::string sent;
  };
  // Bytes below 32 and 127 must go out unchanged, since the caller's terminal acts on them.
  // Turning ESC or CR into glyphs would break colours and line ends. From 128 up each byte becomes
  // its glyph.
  const std::vector<output_case> cases = {
      {"ASCII and CR LF", "Hello\r\n", "Hello\r\n"},
      {"escape sequences", "\x1b[0m\x1b[2J\x1b[12;3H", "\x1b[0m\x1b[2J\x1b[12;3H"},
      {"control bytes are not glyphs here", std::string("\x01\x07\x08\x0c\x16\x7f", 6), std::string("\x01\x07\x08\x0c\x16\x7f", 6)},
      {"box drawing", "\xC9\xCD\xBB\xBA\xC8\xBC", "╔═╗║╚╝"},
      {"shades and blocks", "\xB0\xB1\xB2\xDB\xDC\xDF", "░▒▓█▄▀"},
      {"accented letters", "\x80\x81\x82\x84\xA4", "Çüéäñ"},
      {"the square and the no-break space", "\xFE\xFF", "■\u00a0"},
      {"Greek and maths", "\xE0\xE1\xE3\xF1\xF8", "αßπ±°"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.text), c.sent) << c.name;
}

TEST(Utf8Input, KeysBecomeCodePage437) {
  struct input_case {
    const char* name;
    std::vector<std::string> reads;
    std::string keys;
  };
  // E2, 95 and 90 in three reads make one character, key CD, and the "!" follows as itself. When
  // C3 cuts off E2 95, the unfinished part is dropped but C3 still starts its own character, so C3
  // A9 gives 82. F4 90 80 80 would be U+110000, just past the last code point, and is dropped.
  const std::vector<input_case> cases = {
      {"ASCII as it is", {"abc\r\x1b[A"}, "abc\r\x1b[A"},
      {"two-byte letters", {"Caf\xC3\xA9 \xC3\xBC" "ber"}, "Caf\x82 \x81" "ber"},
      {"three-byte line art", {"\xE2\x95\x94\xE2\x96\x91"}, "\xC9\xB0"},
      {"a character split over reads", {"\xE2", "\x95", "\x90!"}, "\xCD!"},
      {"no-break space is 255", {"\xC2\xA0"}, "\xFF"},
      {"no glyph: dropped", {"\xE2\x82\xAC" "x"}, "x"},                     // the euro sign
      {"four-byte characters: dropped", {"\xF0\x9F\x98\x80" "y"}, "y"},
      {"glyphs of control bytes are no keys", {"\xE2\x86\x90\xE2\x98\xBA\xE2\x97\x98\xE2\x8C\x82"}, ""},  // ← ☺ ◘ ⌂
      {"cut by ASCII", {"\xC3" "a"}, "a"},
      {"cut by a new start", {"\xE2\x95\xC3\xA9"}, "\x82"},
      {"stray continuation bytes", {"\x80\xBF" "z"}, "z"},
      {"overlong forms", {"\xC0\x80\xC1\xBF\xE0\x80\x80\xE0\x9F\xBF\xF0\x80\x80\x80" "o"}, "o"},
      {"surrogates", {"\xED\xA0\x80\xED\xBF\xBF" "s"}, "s"},
      {"beyond U+10FFFF and bytes that never start", {"\xF4\x90\x80\x80\xF5\xFE\xFF" "k"}, "k"},
      {"C1 controls have no glyph", {"\xC2\x80\xC2\x9B" "c"}, "c"},
  };
  for (const auto& c : cases) {
    // A new decoder for each case keeps an unfinished character from spilling into the next, while
    // the reads within a case share it.
    utf8_decoder decoder;
    std::string keys;
    for (const auto& r : c.reads) keys += decoded(r, decoder);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(Utf8Input, EveryGlyphComesBackAsItsByte) {
  // Starts at 128 because lower bytes are sent as they are, and the glyphs of control bytes are
  // not accepted as keys.
  for (int byte = 128; byte < 256; ++byte) {
    utf8_decoder decoder;
    const std::string glyph = encoded(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(decoded(glyph, decoder), std::string(1, static_cast<char>(byte))) << byte;
  }
}

}  // namespace
}  // namespace vel
