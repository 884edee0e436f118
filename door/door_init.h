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

// Where the caller's line is named.
enum class line_source { none, environment, drop_file, com_port };
struct line_choice {
  std::string spec;  // the caller line's name; empty for local mode
  line_source source = line_source::none;
};
// VELMORAN_LINE (environment_line, empty when unset) decides whatever the
// drop file says; then DOOR32.SYS's line; then the com port: 0 is local
// mode, n the serial device of COMn.
line_choice choose_line(const std::string& environment_line, const caller_record& record);
// A connection the BBS hands over (as a FOSSIL driver would give it) rather
// than a serial device the door drives itself.
bool line_handed_over(const std::string& spec);

// The emulation of the caller record's graphics number (parse_int of its
// text): 0 ASCII, 1 ANSI, 2 or more AVATAR, and ASCII for a number below 0.
terminal_emulation emulation_of_graphics(int graphics);
// The emulation tag of a graphics text: "(ASCII)", " (ANSI)", "  (AVT)", or
// "" when the banner keeps its own characters.
std::string emulation_tag(const std::string& graphics);
// The status banner's column (1-based) where the emulation tag begins.
inline constexpr std::size_t emulation_tag_column = 66;
std::string multitasker_tag(multitasker_kind kind);

}  // namespace vel
