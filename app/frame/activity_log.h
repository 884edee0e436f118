// The activity log: header for a new log, two separator lines at each
// opening, entries of date, time, node stem and text.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

// Opens the log named by log_file for appending and switches logging on; a
// new log is created holding its header and the two separator lines (never
// seen empty by another node), an existing one gets the two separator lines.
// A log that cannot be opened or written whole is a run-time error.
void open_activity_log(program& p);
// An entry for the log: written at once when the log is open, otherwise at
// its first opening, after the separator lines.
void note_for_log(program& p, std::string text);
// Closes the log file; the logging switch stays as it is.
void close_activity_log(program& p);
// Appends one entry (one write, whole or not at all) while the logging
// switch is on.
void write_log_entry(program& p, std::string_view text);
// "dd-mm-yyyy hh:mm:ss STEM text" for a given time of day.
std::string log_entry_line(const std::string& today_text, const std::tm& now, const std::string& node_stem,
                           std::string_view text);
// "Velmoran Version <long version> Log File. Created: hh:mm:ss dd-mm-yyyy".
std::string log_header_line(const std::string& version_long, const std::tm& now, const std::string& today_text);

}  // namespace vel
