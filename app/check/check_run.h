// The check run: its steps in their fixed order, and the one driver that
// runs them and decides from what they return how the run ends.
#pragma once

#include "app/frame/program.h"

namespace vel {

// CHECK mode: the check screen, then the steps from the opening of the log
// to the database; a busy node lock runs them again after a wait. Ends
// through the exit path (or the program end); never returns.
[[noreturn]] void run_check(program& p);

}  // namespace vel
