// Text rules shared by every part of the door.
#include "door/dos_text.h"

#include <cmath>
#include <limits>

namespace vel {

// These functions turn raw text from settings and drop files into numbers and normalised strings,
// each from its argument alone, with no shared state. Two separate number scanners live here.
// leading_number yields a double, which the 32-bit and 16-bit variants round and then clamp.
// parse_int works in integers, wraps where those clamp, and stops at a tab, a plus sign or a
// decimal point.
std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

double leading_number(std::string_view text) {
  std::string compact;
  compact.reserve(text.size() < 64 ? text.size() : 64);
  for (char c : text) {
    // Dropping blanks before the scan joins split digits, so "1 000" gives 1000.
    if (c == ' ' || c == '\t') continue;
    compact.push_back(c);
    if (compact.size() >= 400) break;  // far longer than any number a double holds
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < compact.size() && (compact[i] == '-' || compact[i] == '+')) {
    negative = compact[i] == '-';
    ++i;
  }
  double value = 0;
  bool digits = false;
  while (i < compact.size() && compact[i] >= '0' && compact[i] <= '9') {
    value = value * 10 + (compact[i] - '0');
    digits = true;
    ++i;
  }
  if (i < compact.size() && compact[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < compact.size() && compact[i] >= '0' && compact[i] <= '9') {
      value += (compact[i] - '0') * scale;
      scale /= 10;
      digits = true;
      ++i;
    }
  }
  // A lone sign or point sets no digit flag and gives plain 0, never a negative zero.
  if (!digits) return 0;
  return negative ? -value : value;
}

namespace {

// std::round (halves away from zero), without the maths library: it was
// the door's one call into it, and a library less is loaded at each start.
// Exact: below 2^52 a double's fraction is x minus its whole part, which a
// cast to long long gives; from there on every double is whole.
double rounded_half_away(double x) {
  // Several hundred digits can overflow the double to infinity; it leaves here unchanged, because
  // casting it to long long would be undefined, and the callers clamp it.
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  auto whole = static_cast<long long>(x);
  const double fraction = x - static_cast<double>(whole);
  // The cast truncates toward zero, so -2.5 gives whole -2 and fraction -0.5, and steps down to
  // -3.
  if (fraction >= 0.5) ++whole;
  else if (fraction <= -0.5) --whole;
  return static_cast<double>(whole);
}

}  // namespace

std::int32_t leading_number_rounded(std::string_view text) {
  double rounded = rounded_half_away(leading_number(text));
  // Clamping has to come before the cast, since converting an out-of-range double to an integer is
  // undefined.
  if (rounded > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (rounded < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

std::int16_t leading_number_16(std::string_view text) {
  double rounded = rounded_half_away(leading_number(text));
  if (rounded > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  if (rounded < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(rounded);
}

bool leading_number_is_whole(std::string_view text) {
  double value = leading_number(text);
  // A text without a number counts as whole, because its value is 0; "2.50" does not.
  return std::floor(value) == value;
}

std::int32_t parse_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '&') {
    base = 16;
    // The character after "&" is skipped unread. For a text ending in "&" the index passes the
    // end, and the loop condition then leaves the value at 0.
    i += 2;
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * base + digit;
    // Masking at each digit also keeps the 64-bit value from overflowing on long input;
    // "4294967297" comes out as 1.
    if (value > 0xFFFFFFFFLL) value &= 0xFFFFFFFFLL;  // a 32-bit number wraps
  }
  auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  // Negating as unsigned keeps "-2147483648" defined, where negating the signed value would
  // overflow.
  return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(result)) : result;
}

std::string int_text(long long n) { return std::to_string(n); }

std::string trim_spaces(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string trim_leading_spaces(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return std::string(text.substr(first));
}

std::string without_control_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // The unsigned byte matters: where char is signed, bytes from 128 up would compare below 32
    // and be dropped.
    if (byte < 32 || byte == 127) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace vel
