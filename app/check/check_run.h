// The check run: the activity log, the order of the checks, the status
// panel, and the restart after a busy node lock.
#pragma once

#include <string_view>

#include "app/frame/program.h"

namespace vel {

// Entered by the dispatch in CHECK and LAMER mode; never returns.
[[noreturn]] void start_check_run(program& p);
// Entered by the node lock after a wait: the run again from the opening of
// the log, keeping the run values.
[[noreturn]] void restart_check_run(program& p);

}  // namespace vel
