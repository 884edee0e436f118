// VELMORAN's start-up after the door layer is running: program-wide values,
// settings, RA, caller details, the mode file and the dispatch.
#pragma once

#include <string>

#include "app/frame/program.h"

namespace vel {

// "VEL" + the node text padded to five characters ("LOCAL" for "0" or "");
// empty for a node text longer than five characters.
std::string make_node_stem(const std::string& node_text);

// Runs start-up and the dispatch; never returns normally.
[[noreturn]] void start_program(program& p);

// The configuration-error screen with its Y/N loop, for the sysop only;
// "N" ends as a set-up error with the problem (the short file) on stderr.
[[noreturn]] void config_error_screen(program& p, const std::string& problem);

}  // namespace vel
