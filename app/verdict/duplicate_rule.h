// The duplicate rule: whether a USERINFO.DAT record matches the caller, and
// how (his data number, a number stored in the other field, his voice
// number, or his full name).
#pragma once

#include <optional>
#include <string_view>

#include "app/frame/userdb_header.h"

namespace vel {

// The caller as the rule compares him.
struct duplicate_caller {
  std::string_view voice, data;  // compared exactly
  std::string_view upper_name;   // the full name, a-z upper-cased
  bool voice_on = false, data_on = false;  // the voice and data number switches
};

// How the record matches the caller: its four number tests in order, then
// the name without regard to the case of a-z; nothing when it does not
// match.
std::optional<duplicate_match> duplicate_kind(std::string_view first, std::string_view last, std::string_view line3, std::string_view line4,
                   const duplicate_caller& caller);

// The same from the record's number tests already made (line 3 may be gone
// when line 4 is read).
std::optional<duplicate_match> duplicate_kind(bool same_data, bool voice_as_data, bool data_as_voice, bool same_voice, std::string_view first,
                   std::string_view last, std::string_view upper_name);

// The record name of (first, last), a-z upper-cased, is upper_name.
bool record_name_matches(std::string_view first, std::string_view last, std::string_view upper_name);

// a-z as A-Z; every other byte as it is.
inline char upper_byte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace vel
