// A line for the sysop's console terminal before the door layer (and so
// the console) is started.
#pragma once

#include <string>

namespace vel {

// Clears the terminal VELMORAN_CONSOLE names, then writes an empty line and
// the text as one line there; when that terminal is stderr's own, only the
// clear and the empty line, as the text goes to stderr next. Control bytes
// become "?", so nothing of the text reaches the terminal as a code. A
// console that is unset, "none" or no terminal gets nothing.
void note_on_console(const std::string& text);

}  // namespace vel
