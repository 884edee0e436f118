// Phone numbers: the three normalisation steps (punctuation, area code,
// local prefix), the digit tests that flag short, long and fake numbers,
// and the phone-number work of a check run built from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/frame/check_step.h"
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

// Strip, area code and prefix: the normalised form of a number.
std::string normalise_number(std::string_view raw, const std::vector<std::string>& area_code_lines,
                             const settings& cfg);

// The digit test of one number: a fake number (too many equal digits)
// counts over a short one.
enum class digit_test { none, fake, too_short };
struct number_test {
  digit_test digits = digit_test::none;
  bool is_long = false;
};
// The length and equal-digit tests of one normalised number.
number_test test_number(std::string_view work, const settings& cfg);

// A caller's two numbers.
struct caller_numbers {
  std::string voice;
  std::string data;
};

struct processed_numbers {
  caller_numbers numbers;  // normalised where checked; a number not checked as it came
  reason_set failures;     // the fake, short and long numbers found
};

// The phone-number work of a check run: each number whose switch is not
// "N" normalised with the AREACODE.DAT lines given and tested.
processed_numbers process_numbers(const caller_numbers& numbers, const number_switches& checks,
                                  const std::vector<std::string>& area_code_lines, const settings& cfg);

}  // namespace vel
