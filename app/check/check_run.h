// The check run: its steps in their fixed order, and the one driver that
// runs them and decides from what they return how the run ends.
#pragma once

#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

// CHECK mode: the check screen, then the steps from the opening of the log
// to the database; a busy node lock runs them again after a wait. Ends
// through the exit path (or the program end); never returns.
[[noreturn]] void run_check(program& p);

// First name, a blank, last name; the first name alone when the last name
// is empty or one blank.
std::string caller_full_name(const std::string& first_name, const std::string& last_name);
// The name under which the header of USERINFO.DAT reads as a record.
bool is_database_header_name(std::string_view full_name);

}  // namespace vel
