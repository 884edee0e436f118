// The caller's character set: code page 437 as the door speaks it, or
// UTF-8 for a caller whose terminal decodes UTF-8 (RFC 3629). Only the
// caller's line is transcoded; the local screen and every file stay in
// code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel {

enum class line_charset : std::uint8_t { cp437, utf8 };

// The Unicode code point of a code page 437 byte, with 0-31 and 127 as
// their PC glyphs.
char32_t cp437_to_unicode(std::uint8_t byte);
// The code page 437 byte of a code point, or -1 when there is none.
int unicode_to_cp437(char32_t code_point);

// Appends a code point of the Basic Multilingual Plane (every code page 437
// glyph lies in it) as UTF-8.
void append_utf8(char32_t code_point, std::string& out);

// Appends text with every byte of 128 or more as the UTF-8 of its code
// page 437 glyph. Bytes below 128 (ASCII, control bytes, the escape
// sequences built of them) go out as they are.
void append_cp437_as_utf8(std::string_view text, std::string& out);

// The caller's UTF-8 keys, one byte at a time, so that a character split
// across reads is put together.
struct utf8_decoder {
  std::uint32_t code_point = 0;
  std::uint32_t smallest = 0;  // below this the sequence is overlong
  std::uint8_t missing = 0;    // continuation bytes still to come
};

// Feeds one received byte. Returns the code page 437 byte it completes, or
// -1 when it completes none: the middle of a character, a malformed or cut
// sequence, or a character with no code page 437 glyph above 127 (a glyph
// of a control byte, such as an arrow, never becomes that control key).
// ASCII bytes come back as they are.
int utf8_decode_byte(utf8_decoder& decoder, std::uint8_t byte);

}  // namespace vel
