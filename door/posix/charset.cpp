// UTF-8 on the caller's line (RFC 3629): code page 437 glyphs out, and the
// caller's characters back into code page 437. Malformed input is dropped,
// never an error.
#include "door/posix/charset.h"

namespace vel {

namespace {

// A finished character as a key: only glyphs of bytes 128-255 count.
int finished(std::uint32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) return -1;
  const int byte = unicode_to_cp437(static_cast<char32_t>(code_point));
  return byte >= 128 ? byte : -1;
}

}  // namespace

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_cp437_as_utf8(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() * 3);
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 128) {
      out.push_back(c);
    } else {
      append_utf8(cp437_to_unicode(byte), out);
    }
  }
}

int utf8_decode_byte(utf8_decoder& d, std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0xBF) {
    if (d.missing == 0) return -1;  // a continuation byte with no start
    d.code_point = (d.code_point << 6) | (byte & 0x3F);
    if (--d.missing > 0) return -1;
    return d.code_point >= d.smallest ? finished(d.code_point) : -1;
  }
  // Anything else starts afresh: what was begun and not finished is cut.
  d.missing = 0;
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    d.code_point = byte & 0x1F;
    d.smallest = 0x80;
    d.missing = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    d.code_point = byte & 0x0F;
    d.smallest = 0x800;
    d.missing = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    d.code_point = byte & 0x07;
    d.smallest = 0x10000;
    d.missing = 3;
  }
  // C0, C1 and F5-FF never start a character.
  return -1;
}

}  // namespace vel
