// Text rules shared by every part of the door: upper-casing of a-z, the
// leading-number rule of numeric settings, parse_int and int_text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel {

// Letters a-z become A-Z; every other byte (8-bit ones included) is kept.
std::string upper_case(std::string_view text);
// Letters A-Z become a-z; every other byte is kept.
std::string lower_case(std::string_view text);

// The decimal number at the start of a text: blanks and tabs are ignored
// wherever they stand, an optional sign, digits, an optional fraction; the
// first other character ends it. A text without a number gives 0.
double leading_number(std::string_view text);
// leading_number rounded to the nearest integer (halves away from zero),
// clamped into the range of a 32-bit signed integer.
std::int32_t leading_number_rounded(std::string_view text);
// leading_number rounded and clamped into 16 bits, as colour lines are held.
std::int16_t leading_number_16(std::string_view text);
// True when the text's leading number is a whole number (no fraction part).
bool leading_number_is_whole(std::string_view text);

// Leading blanks skipped, an optional "-", then decimal digits up to the
// first other character (no digits give 0), as a 32-bit number. A leading
// "&" makes the digits after two characters ("&H") count in base 16.
std::int32_t parse_int(std::string_view text);

// The decimal form with a leading "-" for negatives, no blanks.
std::string int_text(long long n);

// Leading and trailing blanks (spaces only) removed.
std::string trim_spaces(std::string_view text);
std::string trim_leading_spaces(std::string_view text);

// The text without control bytes (below 32, and 127): what a caller types
// and the program stores can then never split or forge a line.
std::string without_control_bytes(std::string_view text);

}  // namespace vel
