// USERINFO.DAT's name, the header record every new file starts with, and
// the name a record (and a caller) goes by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel {

inline constexpr const char* userdb_file = "USERINFO.DAT";

// How a record of USERINFO.DAT matched the caller, in the order the scan
// tests them.
enum class duplicate_match { name_only, same_data, voice_as_data, data_as_voice, same_voice };

// The four lines written when the file is created. The scan reads them as
// a record of "USERINFO.DAT File 00000" whose numbers are both "00000".
const std::vector<std::string>& userdb_header_lines();

// Creates USERINFO.DAT in the current directory holding its header, on the
// disk before this returns, when it is missing or empty; the name of the
// file as found.
std::string user_database_with_header();

// First name, a blank, last name; the first name alone when the last name
// is empty or a single blank.
std::string record_name(std::string_view first, std::string_view last);
// True when a record name takes the last name (neither empty nor a single
// blank).
bool has_last_name(std::string_view last);

// The name under which the header reads as a record, without regard to
// letter case or surrounding blanks: no caller may go by it.
bool is_database_header_name(std::string_view full_name);

}  // namespace vel
