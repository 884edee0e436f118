// Fuzz target: the sysop's lists. Up to the first byte 0 the input gives
// the caller (alias, full name, voice, data, and the name typed for a
// removal, one line each); the rest is the list file. The list is matched
// as AUTOPASS.CTL/LAMERS.CTL and as NUMBERS.CTL, and the typed name is
// removed from it as the lamer manager does (or the list left as it was,
// when a rewrite could not keep it whole).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/control_lists.h"
#include "app/lamers/lamer_list_file.h"
#include "door/regular_files.h"
#include "door/text_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const auto* split = static_cast<const char*>(size ? std::memchr(bytes, 0, size) : nullptr);
  std::string_view head(bytes, split ? static_cast<std::size_t>(split - bytes) : 0);
  std::string_view file = split ? std::string_view(split + 1, size - head.size() - 1) : std::string_view(bytes, size);
  std::string fields[5];
  for (int i = 0; i < 5 && !head.empty(); ++i) {
    std::size_t end = head.find('\n');
    fields[i] = std::string(head.substr(0, end));
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  }
  const std::string& alias = fields[0];
  const std::string& full_name = fields[1];
  const std::string& voice = fields[2];
  const std::string& number = fields[3];
  const std::string& typed = fields[4];

  const std::string dir = vel::fuzz::scratch_dir();
  const std::string list = dir + "/LIST.CTL";
  vel::fuzz::write_bytes("LIST.CTL", reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  const std::vector<std::string> lines = vel::read_dos_lines(list);

  // The whole-file searches agree with the line rules.
  bool named = false, numbered = false;
  for (const auto& line : lines) {
    named = named || vel::name_line_matches(line, alias, full_name);
    numbered = numbered || vel::number_line_matches(line, voice, number);
  }
  if (vel::name_list_contains(list, alias, full_name) != named) __builtin_trap();
  if (vel::number_list_contains(list, voice, number) != numbered) __builtin_trap();

  // The removal keeps exactly the lines whose key differs, byte for byte.
  const std::vector<std::string> kept = vel::lines_without_lamer(lines, typed);
  const std::string key = vel::lamer_key(typed);
  std::size_t dropped = 0;
  for (const auto& line : lines) dropped += vel::lamer_key(line) == key ? 1 : 0;
  if (kept.size() + dropped != lines.size()) __builtin_trap();
  for (const auto& line : kept)
    if (vel::lamer_key(line) == key) __builtin_trap();
  // A list the rewrite could not keep whole (a line longer than the reader
  // keeps, text after the ^Z) is refused and left byte for byte.
  const std::size_t mark = std::min(file.find('\x1a'), file.size());
  bool whole = file.find_first_not_of(std::string_view("\r\n \t\x1a"), mark) == std::string_view::npos;
  for (std::size_t start = 0; start < mark;) {
    const std::size_t end = std::min(file.find_first_of("\r\n", start), mark);
    if (end - start > vel::dos_text_reader::max_line_length) whole = false;
    start = end + 1;
  }
  try {
    vel::remove_from_lamer_list(list, dir + "/LAMERS.NEW", typed);
    if (!whole) __builtin_trap();
  } catch (const vel::run_time_error&) {
    if (whole) __builtin_trap();  // the list is there and writable
    std::ifstream in(list, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (now != file) __builtin_trap();
    return 0;
  }
  if (vel::read_dos_lines(list) != kept) __builtin_trap();
  if (vel::path_exists(dir + "/LAMERS.NEW")) __builtin_trap();
  return 0;
}
