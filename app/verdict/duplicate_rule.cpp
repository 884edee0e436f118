// The duplicate rule.
#include "app/verdict/duplicate_rule.h"

#include "app/frame/userdb_header.h"

namespace vel {
namespace {

// a, upper-cased, equals upper_text (already upper-cased) from offset `at`.
bool equal_upper_at(std::string_view a, std::string_view upper_text, std::size_t at) {
  // upper_text is indexed without a bounds check, so the caller must first make sure that at +
  // a.size() does not pass its end.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_byte(a[i]) != upper_text[at + i]) return false;
  return true;
}

}  // namespace

bool record_name_matches(std::string_view first, std::string_view last, std::string_view upper_name) {
  // Compared without building the name.
  if (!has_last_name(last)) return first.size() == upper_name.size() && equal_upper_at(first, upper_name, 0);
  // The lengths are settled first, which keeps every index below in range: "John" and "Smith" need
  // 4 + 1 + 5 = 10 characters, as "JOHN SMITH" has.
  if (first.size() + 1 + last.size() != upper_name.size()) return false;
  return equal_upper_at(first, upper_name, 0) && upper_name[first.size()] == ' ' &&
         equal_upper_at(last, upper_name, first.size() + 1);
}

// The first test that holds decides the kind, so a record matching by both number and name is
// reported by its number. The names are compared only when all four number tests are false.
std::optional<duplicate_match> duplicate_kind(bool same_data, bool voice_as_data, bool data_as_voice,
                                              bool same_voice, std::string_view first, std::string_view last,
                                              std::string_view upper_name) {
  if (same_data) return duplicate_match::same_data;
  if (voice_as_data) return duplicate_match::voice_as_data;
  if (data_as_voice) return duplicate_match::data_as_voice;
  if (same_voice) return duplicate_match::same_voice;
  if (record_name_matches(first, last, upper_name)) return duplicate_match::name_only;
  return std::nullopt;
}

std::optional<duplicate_match> duplicate_kind(std::string_view first, std::string_view last, std::string_view line3, std::string_view line4,
                                              const duplicate_caller& caller) {
  // The switch follows the record's field, not the caller's number: data_on governs both tests on
  // line4, voice_on both on line3.
  return duplicate_kind(caller.data_on && line4 == caller.data, caller.data_on && line4 == caller.voice,
                        caller.voice_on && line3 == caller.data, caller.voice_on && line3 == caller.voice, first, last,
                        caller.upper_name);
}

}  // namespace vel
