// The activity log (placeholder until the check run lands).
#include "app/check/activity_log.h"

namespace vel {
void open_activity_log(program&) {}
void close_activity_log(program&) {}
void write_log_entry(program&, std::string_view) {}
std::string log_entry_line(const std::string&, const std::tm&, const std::string&, std::string_view text) {
  return std::string(text);
}
}  // namespace vel
