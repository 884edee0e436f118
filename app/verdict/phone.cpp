// Phone numbers brought into one local form, and the digit tests.
#include "app/verdict/phone.h"

#include <array>

#include "app/config/config_program.h"
#include "app/frame/frame_services.h"
#include "door/dos_text.h"
#include "door/text_file.h"

namespace vel {

std::string strip_punctuation(std::string_view raw) {
  std::string result;
  result.reserve(raw.size());
  for (char c : raw) {
    if (c == '-' || c == '(' || c == ')' || c == ' ' || c == '+') continue;
    result += c;
  }
  return result;
}

std::string remove_area_code(std::string_view work, const std::vector<std::string>& area_code_lines) {
  std::string_view rest = work;
  for (const auto& line : area_code_lines) {
    if (!line.empty() && rest.starts_with(line)) rest.remove_prefix(line.size());
  }
  return std::string(rest);
}

std::string add_local_prefix(std::string_view work, const settings& cfg) {
  std::string_view first = work.substr(0, work.empty() ? 0 : 1);
  if (first == cfg.local_prefix_digit) return std::string(work);
  if (first == cfg.area_code_lead_digits) return std::string(work);
  if (cfg.add_prefix_without_area_code == "Y") return cfg.local_prefix_digit + std::string(work);
  return std::string(work);
}

number_test test_number(std::string_view work, const settings& cfg) {
  number_test result;
  const double length = static_cast<double>(work.size());
  if (length < leading_number(cfg.min_phone_length)) result.outcome = digit_test::too_short;
  if (length > leading_number(cfg.max_phone_length)) result.is_long = true;
  std::array<std::size_t, 10> counts{};
  for (char c : work) {
    if (c >= '0' && c <= '9') ++counts[static_cast<std::size_t>(c - '0')];
  }
  const double max_same = leading_number(cfg.max_same_digits);
  for (std::size_t count : counts) {
    if (static_cast<double>(count) > max_same) result.outcome = digit_test::fake;
  }
  return result;
}

namespace {

void record_test(program& p, std::string_view work, bool& fake, bool& short_number, bool& long_number) {
  const number_test result = test_number(work, p.cfg);
  if (result.is_long) long_number = true;
  if (result.outcome == digit_test::fake) fake = true;
  if (result.outcome == digit_test::too_short) short_number = true;
}

}  // namespace

void test_voice_number(program& p, std::string_view work) {
  record_test(p, work, p.run.fake_voice, p.run.short_voice, p.run.long_voice);
}

void test_data_number(program& p, std::string_view work) {
  record_test(p, work, p.run.fake_data, p.run.short_data, p.run.long_data);
}

std::string remove_area_code(program& p, std::string_view work) {
  if (const file_presence area_codes = examine_file("AREACODE.DAT"); area_codes != file_presence::present) {
    if (!dialogue_at_console(p)) refuse_not_set_up(p, absence_text("AREACODE.DAT", area_codes));
    config_program(p, true);
  }
  return remove_area_code(work, read_dos_lines(dos_name("AREACODE.DAT")));
}

std::string normalise_number(program& p, std::string_view raw) {
  std::string work = strip_punctuation(raw);
  work = remove_area_code(p, work);
  return add_local_prefix(work, p.cfg);
}

}  // namespace vel
