// Door start-up: the program's texts and parameters taken over, the line
// and the console opened, the clock started, the status rows drawn.
#pragma once

#include "door/door_state.h"
#include "door/posix/environment.h"

namespace vel {

// Opens the line chosen by VELMORAN_LINE when set, else by the record
// (DOOR32.SYS's line, or com port 0 = local, n = /dev/ttyS<n-1>), in the
// character set of VELMORAN_CHARSET (an AVATAR caller on a UTF-8 line gets
// ANSI), and the console (first for a listening line, which says on it
// where it waits), starts the caller's clock, draws the status rows and
// clears the caller's screen. Throws run_time_error when the line cannot
// be opened.
void door_init(door_state& door, const door_texts& texts, const door_parameters& parameters,
               const caller_record& record, const door_environment& environment);

// The emulation of the caller record's graphics number (parse_int of its
// text): 0 ASCII, 1 ANSI, 2 or more AVATAR, and ASCII for a number below 0.
terminal_emulation emulation_of_graphics(int graphics);
// The emulation tag of a graphics text: "(ASCII)", " (ANSI)", "  (AVT)", or
// "" when the banner keeps its own characters.
std::string emulation_tag(const std::string& graphics);
std::string multitasker_tag(multitasker_kind kind);

}  // namespace vel
