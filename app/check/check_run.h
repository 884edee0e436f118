// The check run: the activity log, the order of the checks, the status
// panel, and the restart after a busy node lock.
#pragma once

#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

// Entered by the dispatch in CHECK and LAMER mode; never returns.
[[noreturn]] void start_check_run(program& p);
// Entered by the node lock after a wait: the run again from the opening of
// the log, keeping the run values.
[[noreturn]] void restart_check_run(program& p);

// First name, a blank, last name; the first name alone when the last name
// is empty or one blank.
std::string caller_full_name(const std::string& first_name, const std::string& last_name);
// The name under which the header of USERINFO.DAT reads as a record.
bool is_database_header_name(std::string_view full_name);

}  // namespace vel
