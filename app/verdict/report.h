// The three report files of a failed caller: the BADUSERS.ASC line, the
// BADUSERS.INF block and the BADUSER.MSG entries, built as lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/frame/check_step.h"

namespace vel {

inline constexpr const char* bad_users_list_file = "BADUSERS.ASC";
inline constexpr const char* bad_users_info_file = "BADUSERS.INF";
inline constexpr const char* bad_user_message_file = "BADUSER.MSG";

// The line that ends every BADUSER.MSG entry: EOM between two black squares.
inline constexpr std::string_view message_end_marker = "\xFE" "EOM" "\xFE";

// The caller as the reports name him.
struct reported_caller {
  std::string full_name;
  std::string alias;
  std::string voice;
  std::string data;
};

// The reasons for the failure in their fixed order.
std::vector<std::string> reason_lines(const failure& why);

// What the run does to the failed caller: "User Was Hung Up." when it hangs
// up on him; otherwise "None." when hang_up_duplicates is "Y" or "N",
// nothing for anything else.
std::string action_text(bool hung_up, std::string_view hang_up_duplicates);

// The BADUSERS.INF block: hyphen line, name, alias, numbers, empty line,
// reasons, hyphen line.
std::vector<std::string> bad_users_block(const reported_caller& caller, const std::vector<std::string>& reasons);

// The six header lines of a BADUSER.MSG entry.
std::vector<std::string> message_header(const reported_caller& caller, std::string_view time_text,
                                        std::string_view today_text);

// The entry the door writes for every failed caller, with the action text.
std::vector<std::string> report_entry(const reported_caller& caller, std::string_view time_text,
                                      std::string_view today_text, std::string_view version_short,
                                      const std::vector<std::string>& reasons, std::string_view action);

// The caller's own message entry; the body only when with_body.
std::vector<std::string> message_entry(const reported_caller& caller, std::string_view time_text,
                                       std::string_view today_text, const std::vector<std::string>& body,
                                       bool with_body);

// A typed message line as it is stored: no control bytes, and never equal
// to the end marker (a blank goes in front of one that would be).
std::string stored_message_line(std::string_view typed);

}  // namespace vel
