// The configuration program: the question-and-answer dialogue that writes
// VELMORAN.CFG and the starting data files.
#pragma once

#include <string>

#include "app/frame/program.h"

namespace vel {

// Runs the dialogue and returns with the answers as the settings, closing
// with "Config Saved!"; its caller ends the program (CONFIG mode, a node
// without its settings or area codes). On an existing VELMORAN.CFG
// (p.loaded_settings_lines) Enter keeps each current value.
void config_program(program& p);

// True when the dialogue may start by itself because a set-up file is
// missing or short: only at the sysop's console (local mode), never for a
// caller on a line.
bool dialogue_at_console(const program& p);

// The stop for a door that is not set up, with a caller on the line: he is
// told so in one line, nothing is written, and the door ends as a set-up
// error whose text (reason: the file and what is wrong with it) the sysop
// reads on stderr.
[[noreturn]] void refuse_not_set_up(program& p, const std::string& reason);

}  // namespace vel
