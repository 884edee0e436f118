// The user database scan: one pass over USERINFO.DAT in large blocks,
// lines compared in place, the first matching record ends it.
#include "app/verdict/userdb.h"

#include <cstdint>
#include <cstring>

#include "door/dos_text.h"
#include "door/text_file.h"

namespace vel {

namespace {

bool name_has_last(std::string_view last) { return !last.empty() && last != " "; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// a, upper-cased, equals upper (already upper-cased) from offset `at`.
bool equal_upper_at(std::string_view a, std::string_view upper_text, std::size_t at) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper_text[at + i]) return false;
  return true;
}

// The record name of (first, last), upper-cased, equals upper_name,
// without building the name.
bool record_name_matches(std::string_view first, std::string_view last, std::string_view upper_name) {
  if (!name_has_last(last)) return first.size() == upper_name.size() && equal_upper_at(first, upper_name, 0);
  if (first.size() + 1 + last.size() != upper_name.size()) return false;
  return equal_upper_at(first, upper_name, 0) && upper_name[first.size()] == ' ' &&
         equal_upper_at(last, upper_name, first.size() + 1);
}

// Whole-line equality of a record line with a number; the last bytes of
// the numbers in a database differ most, so they are compared first.
bool same_line(std::string_view line, std::string_view number) {
  const std::size_t n = line.size();
  if (n != number.size()) return false;
  if (n == 0) return true;
  if (line[n - 1] != number[n - 1]) return false;
  if (n >= 8 && n <= 16) {
    // Two eight-byte words, overlapping when shorter: no library call.
    std::uint64_t a, b, c, d;
    std::memcpy(&a, line.data(), 8);
    std::memcpy(&b, number.data(), 8);
    std::memcpy(&c, line.data() + n - 8, 8);
    std::memcpy(&d, number.data() + n - 8, 8);
    return a == b && c == d;
  }
  return line == number;
}

// The duplicate kind of a record from its four tests in order, then the
// name; -1 when the record does not match.
int duplicate_kind(bool same_data, bool voice_as_data, bool data_as_voice, bool same_voice, std::string_view first,
                   std::string_view last, std::string_view upper_name) {
  if (same_data) return 1;
  if (voice_as_data) return 2;
  if (data_as_voice) return 3;
  if (same_voice) return 4;
  if (record_name_matches(first, last, upper_name)) return 0;
  return -1;
}

}  // namespace

std::vector<std::string> user_record_lines(std::string_view first, std::string_view last, std::string_view voice,
                                           std::string_view data) {
  return {std::string(first), std::string(last), std::string(voice), std::string(data)};
}

namespace {

scan_result matched(int kind, std::string_view first, std::string_view last) {
  scan_result result;
  result.end = scan_end::matched;
  result.duplicate_kind = kind;
  result.record_name = record_name(first, last);
  result.last_name = last;
  return result;
}

}  // namespace

scan_result scan_user_database(const std::string& path, const scan_query& query) {
  dos_text_reader reader(path);
  return scan_user_database(reader, query);
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query) {
  const bool data_on = query.data_switch == "Y";
  const bool voice_on = query.voice_switch == "Y";
  const std::string upper_name = upper_case(query.full_name);
  const std::string_view voice = query.voice;
  const std::string_view data = query.data;

  // A record is taken as four views into the reader's buffer while it lies
  // whole there, which is every record but about one per buffer refill.
  // Those few are read line by line, lines 1 and 2 copied into strings
  // that are reused, so the scan allocates nothing per record.
  std::string first_copy, last_copy, kept_first, kept_last;
  std::string_view record[4];
  std::string_view first, last;
  bool any_record = false;
  scan_result result;
  for (;;) {
    if (!reader.take_buffered_lines(record, 4)) {
      // The next read may refill the buffer: keep the last record's name.
      kept_first.assign(first);
      kept_last.assign(last);
      first = kept_first;
      last = kept_last;
      if (reader.at_end()) {
        result.end = scan_end::new_user;
        break;
      }
      first_copy.assign(reader.read_line_view());
      if (reader.at_end()) return {scan_end::damaged, 0, "", ""};
      last_copy.assign(reader.read_line_view());
      if (reader.at_end()) return {scan_end::damaged, 0, "", ""};
      std::string_view line3 = reader.read_line_view();
      // Line 3 only lives until line 4 is read.
      const bool line3_is_data = same_line(line3, data);
      const bool line3_is_voice = same_line(line3, voice);
      if (reader.at_end()) return {scan_end::damaged, 0, "", ""};
      std::string_view line4 = reader.read_line_view();
      first = first_copy;
      last = last_copy;
      any_record = true;
      int kind = duplicate_kind(data_on && same_line(line4, data), data_on && same_line(line4, voice),
                                voice_on && line3_is_data, voice_on && line3_is_voice, first, last, upper_name);
      if (kind >= 0) return matched(kind, first, last);
      continue;
    }
    first = record[0];
    last = record[1];
    any_record = true;
    int kind = duplicate_kind(data_on && same_line(record[3], data), data_on && same_line(record[3], voice),
                              voice_on && same_line(record[2], data), voice_on && same_line(record[2], voice), first,
                              last, upper_name);
    if (kind >= 0) return matched(kind, first, last);
  }
  if (any_record) result.record_name = record_name(first, last);
  return result;
}

}  // namespace vel
