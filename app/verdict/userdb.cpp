// The user database scan: one pass over USERINFO.DAT in large blocks,
// lines compared in place, the first matching record ends it.
#include "app/verdict/userdb.h"

#include "door/dos_text.h"
#include "door/text_file.h"

namespace vel {

const std::vector<std::string>& userdb_header_lines() {
  static const std::vector<std::string> lines = {"USERINFO.DAT File", "00000", "00000", "00000"};
  return lines;
}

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

}  // namespace

std::string record_name(std::string_view first, std::string_view last) {
  std::string name(first);
  if (name_has_last(last)) {
    name += ' ';
    name += last;
  }
  return name;
}

std::vector<std::string> user_record_lines(std::string_view first, std::string_view last, std::string_view voice,
                                           std::string_view data) {
  return {std::string(first), std::string(last), std::string(voice), std::string(data)};
}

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

  // Lines 1 and 2 outlive the next read; their buffers are reused for
  // every record, so the scan allocates nothing per record.
  std::string first, last;
  bool any_record = false;
  scan_result result;
  for (;;) {
    if (reader.at_end()) {
      result.end = scan_end::new_user;
      break;
    }
    first.assign(reader.read_line_view());
    if (reader.at_end()) return {scan_end::damaged, 0, "", ""};
    last.assign(reader.read_line_view());
    if (reader.at_end()) return {scan_end::damaged, 0, "", ""};
    std::string_view line3 = reader.read_line_view();
    const bool line3_is_data = line3 == data;
    const bool line3_is_voice = line3 == voice;
    if (reader.at_end()) return {scan_end::damaged, 0, "", ""};
    std::string_view line4 = reader.read_line_view();
    any_record = true;

    int kind = -1;
    if (data_on && line4 == data) kind = 1;
    else if (data_on && line4 == voice) kind = 2;
    else if (voice_on && line3_is_data) kind = 3;
    else if (voice_on && line3_is_voice) kind = 4;
    else if (record_name_matches(first, last, upper_name)) kind = 0;
    if (kind >= 0) {
      result.end = scan_end::matched;
      result.duplicate_kind = kind;
      result.record_name = record_name(first, last);
      result.last_name = last;
      return result;
    }
  }
  if (any_record) result.record_name = record_name(first, last);
  return result;
}

}  // namespace vel
