// Fuzz target: phone-number normalisation and the digit tests. The input
// is split at bytes 0 into: the raw number, the AREACODE.DAT text, and the
// settings used (local prefix digit, area-code lead digits, the prefix
// switch, minimum length, maximum length, most equal digits; one a line).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/verdict/phone.h"
#include "door/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char at, std::size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    std::size_t end = text.find(at);
    if (end == std::string_view::npos) break;
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parts = split(input, '\0', 3);
  parts.resize(3);
  vel::fuzz::write_bytes("AREACODE.DAT", reinterpret_cast<const std::uint8_t*>(parts[1].data()), parts[1].size());
  const std::vector<std::string> area_codes = vel::read_dos_lines(vel::fuzz::scratch_dir() + "/AREACODE.DAT");
  auto values = split(parts[2], '\n', 6);
  values.resize(6);
  vel::settings cfg;
  cfg.local_prefix_digit = values[0].empty() ? "9" : std::string(values[0]);
  cfg.area_code_lead_digits = std::string(values[1]);
  cfg.add_prefix_without_area_code = values[2].empty() ? "Y" : std::string(values[2]);
  cfg.min_phone_length = values[3].empty() ? "6" : std::string(values[3]);
  cfg.max_phone_length = values[4].empty() ? "12" : std::string(values[4]);
  cfg.max_same_digits = values[5].empty() ? "5" : std::string(values[5]);

  const std::string stripped = vel::strip_punctuation(parts[0]);
  if (stripped.find_first_of("-() +") != std::string::npos || stripped.size() > parts[0].size()) __builtin_trap();
  const std::string local = vel::remove_area_code(stripped, area_codes);
  // Only a front part is ever taken off.
  if (local.size() > stripped.size() || stripped.compare(stripped.size() - local.size(), local.size(), local) != 0)
    __builtin_trap();
  const std::string prefixed = vel::add_local_prefix(local, cfg);
  if (prefixed != local && prefixed != cfg.local_prefix_digit + local) __builtin_trap();
  const vel::number_test test = vel::test_number(prefixed, cfg);
  using vel::digit_test;
  if (test.digits != digit_test::none && test.digits != digit_test::fake && test.digits != digit_test::too_short)
    __builtin_trap();
  if (vel::normalise_number(parts[0], area_codes, cfg) != prefixed) __builtin_trap();
  return 0;
}
