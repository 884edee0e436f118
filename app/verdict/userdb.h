// USERINFO.DAT, the user database: the four-line user record and the
// sequential duplicate scan (the header and the record name are the
// frame's, which creates the file).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/frame/userdb_header.h"
#include "door/text_file.h"

namespace vel {

// The lines of one user record: first name, last name, voice, data.
std::vector<std::string> user_record_lines(std::string_view first, std::string_view last, std::string_view voice,
                                           std::string_view data);

struct scan_query {
  std::string voice;      // the caller's numbers as the phone step left them
  std::string data;
  std::string full_name;  // the caller full name
  std::string voice_switch;  // the run's check_voice_numbers
  std::string data_switch;   // the run's check_data_numbers
};

enum class scan_end {
  new_user,  // end of file: no record matched
  matched,   // a record matched; see kind
  damaged,   // the file ended inside a record
};

struct scan_result {
  scan_end end = scan_end::new_user;
  // 0 name only; 1 same data; 2 voice stored as data; 3 data stored as
  // voice; 4 same voice (the values of duplicate_match).
  int duplicate_kind = 0;
  std::string record_name;  // of the last whole record read
  std::string last_name;    // line 2 of the matched record
};

// Reads the file from its first line; the first record that matches ends
// the scan. Numbers are compared exactly; the name without regard to the
// case of a-z. Memory does not grow with the file.
scan_result scan_user_database(const std::string& path, const scan_query& query);
// The same on a file already opened (from its first line).
scan_result scan_user_database(dos_text_reader& reader, const scan_query& query);

}  // namespace vel
