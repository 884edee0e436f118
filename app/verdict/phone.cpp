// Phone numbers brought into one local form, and the digit tests.
#include "app/verdict/phone.h"

#include <array>

#include "door/dos_text.h"

namespace vel {

// Turns a phone number as typed into a local form and judges its length and its digits.
// Punctuation goes first, then the area code, and last a local prefix may be put on; each step
// relies on the one before. The tests then run on the finished form, and their results become
// failure reasons for the voice or the data number. Nothing is kept between calls.
std::string strip_punctuation(std::string_view raw) {
  std::string result;
  result.reserve(raw.size());
  for (char c : raw) {
    // Other characters, such as a dot or a letter, stay in and count towards the length.
    if (c == '-' || c == '(' || c == ')' || c == ' ' || c == '+') continue;
    result += c;
  }
  return result;
}

std::string remove_area_code(std::string_view work, const std::vector<std::string>& area_code_lines) {
  std::string_view rest = work;
  // The search goes on after a hit, so the order of the lines matters: with "555" then "123",
  // "5551234567" shrinks to "4567"; with "123" first it stops at "1234567".
  for (const auto& line : area_code_lines) {
    if (!line.empty() && rest.starts_with(line)) rest.remove_prefix(line.size());
  }
  return std::string(rest);
}

std::string add_local_prefix(std::string_view work, const settings& cfg) {
  std::string_view first = work.substr(0, work.empty() ? 0 : 1);
  if (first == cfg.local_prefix_digit) return std::string(work);
  if (first == cfg.area_code_lead_digits) return std::string(work);
  // With "Y" and a prefix digit of "9", "1234567" becomes "91234567".
  if (cfg.add_prefix_without_area_code == "Y") return cfg.local_prefix_digit + std::string(work);
  return std::string(work);
}

number_test test_number(std::string_view work, const settings& cfg) {
  number_test result;
  const double length = static_cast<double>(work.size());
  // Both limits are inclusive: a number exactly at the minimum or the maximum length passes.
  if (length < leading_number(cfg.min_phone_length)) result.digits = digit_test::too_short;
  if (length > leading_number(cfg.max_phone_length)) result.is_long = true;
  std::array<std::size_t, 10> counts{};
  for (char c : work) {
    if (c >= '0' && c <= '9') ++counts[static_cast<std::size_t>(c - '0')];
  }
  const double max_same = leading_number(cfg.max_same_digits);
  for (std::size_t count : counts) {
    // Overwrites too_short, so a number that is both is reported as fake: "1111" with a minimum
    // length of 7 and at most 3 equal digits.
    if (static_cast<double>(count) > max_same) result.digits = digit_test::fake;
  }
  return result;
}

std::string normalise_number(std::string_view raw, const std::vector<std::string>& area_code_lines,
                             const settings& cfg) {
  return add_local_prefix(remove_area_code(strip_punctuation(raw), area_code_lines), cfg);
}

namespace {

// The reasons one number's test gives, as that kind of number's.
void add_failures(const number_test& test, failure_reason fake, failure_reason too_short, failure_reason too_long,
                  reason_set& failures) {
  // Length over the limit is held apart from the digit result, so one number can give both
  // too_long and fake.
  if (test.is_long) failures.add(too_long);
  if (test.digits == digit_test::fake) failures.add(fake);
  if (test.digits == digit_test::too_short) failures.add(too_short);
}

}  // namespace

processed_numbers process_numbers(const caller_numbers& numbers, const number_switches& checks,
                                  const std::vector<std::string>& area_code_lines, const settings& cfg) {
  // Starts as a copy of the numbers given, so one whose check is switched off comes back untouched
  // and without a reason.
  processed_numbers result{numbers, {}};
  if (checks.voice != "N") {
    result.numbers.voice = normalise_number(numbers.voice, area_code_lines, cfg);
    // Tested after normalising: a removed area code no longer counts towards the length, an added
    // prefix does.
    add_failures(test_number(result.numbers.voice, cfg), failure_reason::fake_voice, failure_reason::short_voice,
                 failure_reason::long_voice, result.failures);
  }
  if (checks.data != "N") {
    result.numbers.data = normalise_number(numbers.data, area_code_lines, cfg);
    add_failures(test_number(result.numbers.data, cfg), failure_reason::fake_data, failure_reason::short_data,
                 failure_reason::long_data, result.failures);
  }
  return result;
}

}  // namespace vel
