// LAMER mode: the online manager of the lamer list.
#pragma once

#include "app/frame/program.h"

namespace vel {

[[noreturn]] void lamer_manager(program& p);

}  // namespace vel
