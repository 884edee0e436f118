// The activity log: header for a new log, two separator lines at each
// opening, entries of date, time, node stem and text.
#pragma once

#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

void open_activity_log(program& p);
void close_activity_log(program& p);
// Appends one entry (one write) while the logging switch is on.
void write_log_entry(program& p, std::string_view text);
// "dd-mm-yyyy hh:mm:ss STEM text" for a given time of day.
std::string log_entry_line(const std::string& today_text, const std::tm& now, const std::string& node_stem,
                           std::string_view text);

}  // namespace vel
