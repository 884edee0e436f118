// Builders of the report files' lines; the writes are in the failure report.
#include "app/verdict/report.h"

#include "door/dos_text.h"

namespace vel {

namespace {
// Opens and closes the block built by bad_users_block, so both rules have the same width of 64.
const std::string hyphen_line(64, '-');
}

std::vector<std::string> reason_lines(const failure& why) {
  using enum failure_reason;
  const reason_set& reasons = why.reasons;
  std::vector<std::string> lines;
  // The tests are independent, so one caller can collect several lines: a duplicate who also has a
  // short voice number gets both. The order of the tests is the order in the report.
  if (reasons.has(duplicate)) lines.push_back("Phone Number(s) Are The Same As: " + why.matched_record_name);
  // The switch does not ask whether the duplicate reason is set. A failure without a duplicate
  // must therefore carry name_only, or a "Caught By" line would appear with no matching record
  // named above it.
  switch (why.duplicate_kind) {
    case duplicate_match::name_only: break;
    case duplicate_match::same_data: lines.emplace_back("Caught By Having Same Data Number."); break;
    case duplicate_match::voice_as_data: lines.emplace_back("Caught By Switching Data/Voice Number."); break;
    case duplicate_match::data_as_voice: lines.emplace_back("Caught By Switching Voice/Data Number."); break;
    case duplicate_match::same_voice: lines.emplace_back("Caught By Having Same Voice Number."); break;
  }
  if (reasons.has(fake_voice)) lines.emplace_back("Caught By Having Possibly Fake Voice Number.");
  if (reasons.has(fake_data)) lines.emplace_back("Caught By Having Possibly Fake Data Number.");
  if (reasons.has(short_voice)) lines.emplace_back("Caught By Having A Short Voice Number.");
  if (reasons.has(short_data)) lines.emplace_back("Caught By Having A Short Data Number.");
  if (reasons.has(long_voice)) lines.emplace_back("Caught By Having A Long Voice Number.");
  if (reasons.has(long_data)) lines.emplace_back("Caught By Having A Long Data Number.");
  if (reasons.has(new_user_password)) lines.emplace_back("New User Password (NUP) Failure.");
  return lines;
}

// The comparison is exact, so a lower-case "y" gives the empty text, and report_entry then writes
// "Action Taken: " with nothing after it.
std::string action_text(bool hung_up, std::string_view hang_up_duplicates) {
  if (hung_up) return "User Was Hung Up.";
  if (hang_up_duplicates == "Y" || hang_up_duplicates == "N") return "None.";
  return "";
}

std::vector<std::string> bad_users_block(const reported_caller& caller, const std::vector<std::string>& reasons) {
  std::vector<std::string> lines = {
      hyphen_line,
      "Bad Users Name: " + caller.full_name,
      "Bad Users Alias: " + caller.alias,
      "Bad Users Voice Phone Number: " + caller.voice,
      "Bad Users Data Phone Number: " + caller.data,
      "",
  };
  // Two reasons make a block of nine lines: six before them and the closing rule. With none, the
  // empty line stands directly above that rule.
  lines.insert(lines.end(), reasons.begin(), reasons.end());
  lines.push_back(hyphen_line);
  return lines;
}

// Both kinds of entry start with these lines, so a change in their number or order alters both.
std::vector<std::string> message_header(const reported_caller& caller, std::string_view time_text,
                                        std::string_view today_text) {
  return {caller.full_name, caller.alias, std::string(time_text), std::string(today_text), "RESERVED", "RESERVED"};
}

// Thirteen lines surround the reasons, so one reason makes an entry of fourteen.
std::vector<std::string> report_entry(const reported_caller& caller, std::string_view time_text,
                                      std::string_view today_text, std::string_view version_short,
                                      const std::vector<std::string>& reasons, std::string_view action) {
  std::vector<std::string> lines = message_header(caller, time_text, today_text);
  lines.push_back("Message From Velmoran Version " + std::string(version_short) + ", " + caller.full_name);
  lines.emplace_back("Has Failed The Velmoran Checks!");
  lines.emplace_back("");
  lines.emplace_back("Reason(s):");
  lines.insert(lines.end(), reasons.begin(), reasons.end());
  lines.emplace_back("");
  lines.push_back("Action Taken: " + std::string(action));
  lines.emplace_back(message_end_marker);
  return lines;
}

std::vector<std::string> message_entry(const reported_caller& caller, std::string_view time_text,
                                       std::string_view today_text, const std::vector<std::string>& body,
                                       bool with_body) {
  std::vector<std::string> lines = message_header(caller, time_text, today_text);
  // Without the body the entry is seven lines, the header and the marker, and whatever the body
  // holds is ignored.
  if (with_body)
    for (const auto& line : body) lines.push_back(stored_message_line(line));
  lines.emplace_back(message_end_marker);
  return lines;
}

std::string stored_message_line(std::string_view typed) {
  // Control bytes go first: a marker typed with one in its middle equals the real marker only once
  // that byte is out, and would slip past an earlier comparison.
  std::string line = without_control_bytes(typed);
  // Only a whole line equal to the marker is changed; one with other text around it stays as it
  // is.
  if (line == message_end_marker) line.insert(line.begin(), ' ');
  return line;
}

}  // namespace vel
