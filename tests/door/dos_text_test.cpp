// Text rules: upper-casing, the leading-number rule, parse_int.
#include "door/dos_text.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// Checks how texts are turned into numbers by the leading-number rule and by parse_int, and which
// bytes upper_case changes.
TEST(LeadingNumber, TableOfTexts) {
  struct row { const char* text; double value; int rounded; };
  // Blanks inside a number are skipped, so "1 2" is 12, and rounding stops at the limits of int
  // instead of wrapping.
  const row rows[] = {
      {"12", 12, 12},   {"12abc", 12, 12}, {"abc", 0, 0},     {"", 0, 0},       {" 2.6", 2.6, 3},
      {"1 2", 12, 12},  {"\t-3", -3, -3},  {"2.5", 2.5, 3},   {"-2.5", -2.5, -3}, {".5", 0.5, 1},
      {"99999999999", 99999999999.0, 2147483647},
      // Halves away from zero, and nothing short of a half rounded up.
      {"0.4375", 0.4375, 0}, {"-0.4375", -0.4375, 0}, {"2.25", 2.25, 2}, {"-2.75", -2.75, -3},
      {"-99999999999", -99999999999.0, -2147483647 - 1}, {"1.5", 1.5, 2}, {"-1.4", -1.4, -1},
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(leading_number(r.text), r.value) << r.text;
    EXPECT_EQ(leading_number_rounded(r.text), r.rounded) << r.text;
  }
}

TEST(ParseInt, TableOfTexts) {
  struct row { const char* text; int value; };
  // "&H" starts a hexadecimal number: 1F is 1 * 16 + 15 = 31.
  const row rows[] = {{" 60", 60}, {"-5", -5}, {"x", 0}, {"", 0}, {"12ab", 12}, {"&H1F", 31}, {"COM1", 0}};
  for (const auto& r : rows) EXPECT_EQ(parse_int(r.text), r.value) << r.text;
}

// "{" follows "z" in ASCII, so it catches a range that is one too wide.
TEST(UpperCase, OnlyLettersAToZ) { EXPECT_EQ(upper_case("abz\x82{"), "ABZ\x82{"); }

}  // namespace
}  // namespace vel
