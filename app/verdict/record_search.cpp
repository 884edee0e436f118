// The search plan, the exact tests of a place where a probe holds, the
// word-at-a-time way and the driver of the vector ways.
#include "app/verdict/record_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "door/text_file.h"

namespace vel {
namespace {

constexpr char cr_byte = '\r', lf_byte = '\n', end_of_file_mark = 26;
constexpr std::size_t max_line = dos_text_reader::max_line_length;

bool line_end_byte(char c) { return c == cr_byte || c == lf_byte; }

// ---- The plan ----

// A text that no line of the file can hold: a line has no line-end byte,
// no ^Z and at most max_line bytes.
bool no_line_can_hold(std::string_view text) {
  return text.size() > max_line || text.find_first_of("\r\n\x1a") != std::string_view::npos;
}

// A number's probes are its last two bytes (where numbers differ most);
// the name's, the last byte of its start and the first (at most 32 bytes
// back), a-z folded.
void set_probes(end_probe (&probes)[2], std::string_view text, bool name) {
  const std::size_t n = text.size();
  const std::size_t back[2] = {1, name ? std::min<std::size_t>(n, search_lookbehind) : std::min<std::size_t>(n, 2)};
  for (int k = 0; k < 2; ++k) {
    const auto byte = static_cast<unsigned char>(text[n - back[k]]);
    const bool letter = name && byte >= 'A' && byte <= 'Z';
    probes[k] = {static_cast<unsigned>(back[k]), static_cast<unsigned char>(letter ? byte | 0x20 : byte),
                 static_cast<unsigned char>(letter ? 0x20 : 0)};
  }
}

find_chunk_function vector_way(scan_search search, const chunk_probes& probes) {
  if (search == scan_search::automatic)
    search = avx512_available() ? scan_search::avx512 : avx2_available() ? scan_search::avx2 : scan_search::sse2;
  if (search == scan_search::avx512 && avx512_available()) return find_chunk_avx512(probes);
  if ((search == scan_search::avx512 || search == scan_search::avx2) && avx2_available()) return find_chunk_avx2(probes);
  if (search != scan_search::plain) return find_chunk_sse2(probes);
  return nullptr;
}

// ---- The exact tests ----

// The start of the line before the line that starts at `at` (> 0).
std::size_t previous_line_start(const char* data, std::size_t at) {
  std::size_t i = at - 1;  // the line end before `at`
  if (data[i] == lf_byte && i > 0 && data[i - 1] == cr_byte) --i;
  while (i > 0 && !line_end_byte(data[i - 1])) --i;
  return i;
}

// The start of the line that holds the byte at `at` (< size): after a CR
// just before `at`, past its LF.
std::size_t line_start_of(const char* data, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && !line_end_byte(data[i - 1])) --i;
  if (i > 0 && data[i - 1] == cr_byte && data[i] == lf_byte) ++i;
  return i;
}

// data[s, s + text) is a whole line (s a line start, a line end at s + n).
bool line_starts_at(const char* data, std::size_t s) { return s == 0 || line_end_byte(data[s - 1]); }

bool equal_upper(const char* bytes, std::string_view upper_text) {
  for (std::size_t i = 0; i < upper_text.size(); ++i)
    if (upper_byte(bytes[i]) != upper_text[i]) return false;
  return true;
}

// A text of the caller may end at `end`, which ends line `line` (0-3) of
// its record: true, with the record's start, when that record may match.
// With unsure_start, data[0] is not known to start a line: a record that
// would start there may match.
bool record_may_match(const char* data, std::size_t size, std::size_t end, unsigned line, const search_plan& plan,
                      std::size_t& record, bool unsure_start = false) {
  const bool number_line = (line == 2 && plan.caller.voice_on) || (line == 3 && plan.caller.data_on);
  std::size_t start = end;
  bool found = false;
  for (int i = 0; i < plan.number_count && number_line && !found; ++i) {
    const std::string& number = plan.numbers[i];
    if (number.size() > end || !line_end_byte(data[end])) continue;
    start = end - number.size();
    found = line_starts_at(data, start) && std::memcmp(data + start, number.data(), number.size()) == 0;
  }
  if (!found && line == 0 && plan.name && plan.name_start.size() <= end) {
    start = end - plan.name_start.size();
    const char next = data[end];
    found = (line_end_byte(next) || (next == ' ' && plan.name_goes_on)) && line_starts_at(data, start) &&
            equal_upper(data + start, plan.name_start);
  }
  if (!found) return false;
  record = lines_back(data, start, line);
  if (record == 0 && unsure_start) return true;
  std::size_t after = record;
  return test_record_at(data, size, after, plan) != record_at::no_match;
}

// ---- The ways ----

// The vector ways classify 64 bytes at a time; only a chunk with a
// candidate or a ^Z is looked at further. A byte is left after the last
// chunk, so that the search never stops between a CR and its LF.
search_stop search_by_chunks(const char* data, std::size_t size, const search_plan& plan) {
  std::size_t at = 0;
  std::uint64_t lines = 0;  // line ends before `at`
  while (size - at > 64) {
    chunk_masks found;
    const std::size_t chunks = (size - at - 1) / 64;
    const std::size_t c = plan.find_chunk(data + at, chunks, plan.probes, lines, found);
    at += 64 * c;
    if (c == chunks) break;
    if (found.end_of_file_mark) break;  // read line by line from its record on
    for (std::uint64_t candidates = found.candidates; candidates; candidates &= candidates - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(candidates));
      const std::uint64_t line = lines + static_cast<unsigned>(std::popcount(found.ends & ((1ull << bit) - 1)));
      std::size_t record = 0;
      if (record_may_match(data, size, at + bit, static_cast<unsigned>(line & 3), plan, record)) return {true, record};
    }
    lines += static_cast<unsigned>(std::popcount(found.ends));
    at += 64;
  }
  return {false, lines_back(data, line_start_of(data, at), static_cast<unsigned>(lines & 3))};
}

// Eight bytes at a time in a word: the bytes equal to b get their high bit.
std::uint64_t equal_bytes(std::uint64_t word, unsigned char b) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;
  const std::uint64_t x = word ^ (ones * b);
  return ~(((x & low7) + low7) | x | low7);
}

std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

bool probes_hold(const unsigned char* end, const end_probe (&probes)[2]) {
  return (end[-static_cast<int>(probes[0].back)] | probes[0].fold) == probes[0].value &&
         (end[-static_cast<int>(probes[1].back)] | probes[1].fold) == probes[1].value;
}

// Without vector instructions: the line ends are found a word at a time,
// and the probes are tried only where a number line or a record ends.
search_stop search_by_words(const char* data, std::size_t size, const search_plan& plan) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const chunk_probes& probes = plan.probes;
  std::size_t record = 0;  // the record being passed over
  unsigned line = 0;       // the line of it that the next line end ends
  std::uint64_t after_cr = 0;
  const auto name_at = [&](std::size_t start) {
    return plan.name && (start + plan.name_start.size() >= size ||
                         probes_hold(bytes + start + plan.name_start.size(), probes.text[probes.numbers]));
  };
  if (name_at(0)) return {true, 0};
  for (std::size_t at = 0; size - at >= 8; at += 8) {
    const std::uint64_t word = word_at(data + at);
    if (equal_bytes(word, end_of_file_mark)) break;
    const std::uint64_t cr = equal_bytes(word, cr_byte), lf = equal_bytes(word, lf_byte);
    const std::uint64_t ends = cr | (lf & ~((cr << 8) | after_cr));
    after_cr = cr >> 56;
    for (std::uint64_t e = ends; e; e &= e - 1) {
      const std::size_t end = at + static_cast<std::size_t>(std::countr_zero(e)) / 8;
      const bool number_line = (line == 2 && plan.caller.voice_on) || (line == 3 && plan.caller.data_on);
      if (number_line)
        for (int i = 0; i < probes.numbers; ++i)
          if (probes_hold(bytes + end, probes.text[i])) {
            std::size_t after = record;
            if (test_record_at(data, size, after, plan) != record_at::no_match) return {true, record};
            break;
          }
      if (++line < 4) continue;
      // The next record starts after this line end (and a CR's LF).
      if (end + 1 >= size) return {false, record};
      line = 0;
      record = end + 1 + (data[end] == cr_byte && data[end + 1] == lf_byte ? 1 : 0);
      if (name_at(record)) return {true, record};
    }
  }
  return {false, record};
}

}  // namespace

std::size_t look_ahead_lookbehind(const search_plan& plan) {
  std::size_t longest = plan.name ? plan.name_start.size() : 0;
  for (int i = 0; i < plan.number_count; ++i) longest = std::max(longest, plan.numbers[i].size());
  return std::max<std::size_t>(search_lookbehind, (longest + 1 + 63) / 64 * 64);
}

void look_ahead(const char* data, std::size_t size, std::size_t before, std::size_t after, std::uint64_t offset,
                const search_plan& plan, look_ahead_part& part) {
  // The records are tested in the bytes from data - before on: the first
  // of them is not taken for a line start.
  const char* const bytes = data - before;
  const std::size_t readable = before + size + after;
  const auto stop = [&](std::uint64_t at, std::uint64_t lines, unsigned phase) {
    part.stopped[phase] = true;
    part.at[phase] = at;
    part.lines_at[phase] = lines;
    --part.open;
  };
  std::uint64_t lines = part.lines;
  std::size_t at = 0;
  while (at < size && part.open > 0) {
    chunk_masks found;
    const std::size_t chunks = (size - at) / 64;
    const std::size_t c = plan.find_chunk(data + at, chunks, plan.probes, lines, found);
    at += 64 * c;
    if (c == chunks) break;
    std::size_t mark = 64;  // the chunk's first ^Z
    if (found.end_of_file_mark)
      mark = static_cast<std::size_t>(static_cast<const char*>(std::memchr(data + at, end_of_file_mark, 64)) -
                                      (data + at));
    for (std::uint64_t candidates = found.candidates; candidates && part.open > 0; candidates &= candidates - 1) {
      const auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
      if (bit >= mark) break;
      const std::uint64_t line = lines + static_cast<unsigned>(std::popcount(found.ends & ((1ull << bit) - 1)));
      for (unsigned phase = 0; phase < 4; ++phase) {
        std::size_t record = 0;
        if (!part.stopped[phase] &&
            record_may_match(bytes, readable, before + at + bit, static_cast<unsigned>((phase + line) & 3), plan,
                             record, true))
          stop(offset + at + bit, line, phase);
      }
    }
    if (mark < 64) {
      const std::uint64_t line = lines + static_cast<unsigned>(std::popcount(found.ends & ((1ull << mark) - 1)));
      for (unsigned phase = 0; phase < 4; ++phase)
        if (!part.stopped[phase]) stop(offset + at + mark, line, phase);
      break;
    }
    lines += static_cast<unsigned>(std::popcount(found.ends));
    at += 64;
  }
  part.lines = lines;
}

bool line_start_back(const char* data, std::size_t at, unsigned lines, bool data_starts_a_line, std::size_t& start) {
  std::size_t i = at;
  while (i > 0 && !line_end_byte(data[i - 1])) --i;
  if (i == 0 && !data_starts_a_line) return false;
  if (i > 0 && data[i - 1] == cr_byte && data[i] == lf_byte) ++i;
  for (; lines > 0; --lines) {
    if (i == 0) return false;
    std::size_t j = i - 1;  // the line end before the line at i
    if (data[j] == lf_byte && j > 0 && data[j - 1] == cr_byte) --j;
    while (j > 0 && !line_end_byte(data[j - 1])) --j;
    if (j == 0 && !data_starts_a_line) return false;
    i = j;
  }
  start = i;
  return true;
}

search_plan make_search_plan(const scan_query& query, std::string_view upper_name, scan_search search) {
  search_plan plan;
  plan.caller = {query.voice, query.data, upper_name, query.voice_switch == "Y", query.data_switch == "Y"};
  bool every_record = false;  // some line could match that the probes do not find
  if (plan.caller.voice_on || plan.caller.data_on) {
    for (const std::string* number : {&query.voice, &query.data}) {
      if (no_line_can_hold(*number)) continue;
      // An empty line, or a line cut at the longest a line is kept.
      if (number->empty() || number->size() == max_line) every_record = true;
      if (plan.number_count == 1 && plan.numbers[0] == *number) continue;
      plan.numbers[plan.number_count++] = *number;
    }
  }
  // A record's first line begins with the full name up to its first blank.
  const std::string_view start = upper_name.substr(0, upper_name.find(' '));
  const bool name_possible = upper_name.find_first_of("\r\n\x1a") == std::string_view::npos && start.size() <= max_line;
  if (name_possible && (start.empty() || start.size() == max_line)) every_record = true;
  if (every_record) return plan;
  for (int i = 0; i < plan.number_count; ++i) set_probes(plan.probes.text[i], plan.numbers[i], false);
  plan.probes.numbers = plan.number_count;
  if (name_possible) {
    plan.name = true;
    plan.name_start = start;
    plan.name_goes_on = start.size() < upper_name.size();
    set_probes(plan.probes.text[plan.number_count], start, true);
    plan.probes.name = true;
    plan.probes.name_anchor = plan.name_goes_on ? ' ' : cr_byte;
  }
  plan.usable = search != scan_search::line_by_line;
  plan.find_chunk = vector_way(search, plan.probes);
  return plan;
}

search_stop search_records(const char* data, std::size_t size, const search_plan& plan) {
  return plan.find_chunk ? search_by_chunks(data, size, plan) : search_by_words(data, size, plan);
}

record_at test_record_at(const char* data, std::size_t size, std::size_t& record, const search_plan& plan) {
  std::size_t at = record;
  std::string_view lines[4];
  for (auto& line : lines) {
    const std::size_t n = find_dos_line_end(data + at, size - at);
    // Not whole: the data ends (also when a CR's LF may come next), or a ^Z.
    if (at + n + 1 >= size || data[at + n] == end_of_file_mark) return record_at::not_whole;
    line = {data + at, std::min(n, max_line)};
    at += n + 1;
    if (data[at - 1] == cr_byte && data[at] == lf_byte) ++at;
  }
  record = at;
  return duplicate_kind(lines[0], lines[1], lines[2], lines[3], plan.caller) ? record_at::match : record_at::no_match;
}

std::size_t lines_back(const char* data, std::size_t at, unsigned lines) {
  for (; lines > 0 && at > 0; --lines) at = previous_line_start(data, at);
  return at;
}

std::string_view line_at(const char* data, std::size_t& at, std::size_t limit) {
  const std::size_t length = find_dos_line_end(data + at, limit - at);
  std::string_view line(data + at, std::min(length, max_line));
  at += length + 1;
  if (data[at - 1] == cr_byte && at < limit && data[at] == lf_byte) ++at;
  return line;
}

}  // namespace vel
