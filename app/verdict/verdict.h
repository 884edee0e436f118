// The end of a check run: phone processing and the database decision,
// registration, the passed path and the failure report.
#pragma once

#include "app/frame/program.h"

namespace vel {

[[noreturn]] void process_phone_numbers(program& p);
[[noreturn]] void register_new_user(program& p);
[[noreturn]] void passed_path(program& p);
[[noreturn]] void failure_report(program& p);
[[noreturn]] void failed_exit(program& p);

}  // namespace vel
