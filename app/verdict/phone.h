// Phone numbers: the three normalisation steps (punctuation, area code,
// local prefix) and the digit tests that flag short, long and fake numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/frame/program.h"

namespace vel {

// Drops "-", "(", ")", " " and "+"; every other byte is kept as it is.
std::string strip_punctuation(std::string_view raw);

// Applies the AREACODE.DAT lines in file order, each at most once, to the
// front of the value as the earlier lines left it. Empty lines do nothing.
std::string remove_area_code(std::string_view work, const std::vector<std::string>& area_code_lines);

// Puts local_prefix_digit in front of a value that begins with neither it
// nor area_code_lead_digits, when add_prefix_without_area_code is "Y". The
// first character is compared with each whole setting, so a setting of
// more than one character never matches.
std::string add_local_prefix(std::string_view work, const settings& cfg);

// The digit test of one number: a fake number (too many equal digits)
// counts over a short one.
enum class digit_test { none, fake, too_short };
struct number_test {
  digit_test outcome = digit_test::none;
  bool is_long = false;
};
// The length and equal-digit tests of one normalised number.
number_test test_number(std::string_view work, const settings& cfg);

// The tests for the voice or data number: the outcome and that kind's
// flags in the run values (flags are only ever set).
void test_voice_number(program& p, std::string_view work);
void test_data_number(program& p, std::string_view work);

// The area-code step on AREACODE.DAT in the current directory; when the
// file has gone, the configuration program runs first as a subroutine and
// writes it again.
std::string remove_area_code(program& p, std::string_view work);

// Strip, area code and prefix: the normalised form of a number.
std::string normalise_number(program& p, std::string_view raw);

}  // namespace vel
