// The configuration program: the question-and-answer dialogue that writes
// VELMORAN.CFG and the starting data files.
#pragma once

#include "app/frame/program.h"

namespace vel {

// Runs the dialogue. As a subroutine (the check run's area-code step) it
// returns with the answers as the settings; otherwise it ends the program.
void config_program(program& p, bool as_subroutine);

}  // namespace vel
