// A line for the sysop's console terminal before the door layer (and so
// the console) is started.
#pragma once

#include <string>

namespace vel {

// Writes the text as one line to the terminal VELMORAN_CONSOLE names,
// unless that terminal is stderr's own, which already has it. Control
// bytes become "?", so nothing of the text reaches the terminal as a code.
// A console that is unset, "none" or no terminal gets nothing.
void note_on_console(const std::string& text);

}  // namespace vel
