// The date and the time of day as the log, the reports and the messages
// write them.
#pragma once

#include <ctime>
#include <string>

namespace vel {

// dd-mm-yyyy.
std::string date_text(const std::tm& now);
// hh:mm:ss, 24-hour.
std::string time_of_day_text(const std::tm& now);

}  // namespace vel
