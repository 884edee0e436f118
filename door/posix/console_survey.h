// What a console will be before the door draws on it: the terminal chosen,
// the terminal type it is drawn as and its size, with a note for the sysop
// on each fallback. The door's start-up and the set-up check both judge a
// console here, so the check says what a run will do.
#pragma once

#include <string>
#include <vector>

#include "door/posix/unique_fd.h"

namespace vel {

// The local screen's size, which the console shows whole when it has room.
inline constexpr int console_rows_needed = 25;
inline constexpr int console_columns_needed = 80;

struct console_survey {
  bool wanted = false;         // a terminal is named, or the door's own one is there
  bool usable = false;         // the door draws on it
  std::string device;          // the terminal as the sysop knows it, for the texts
  std::string terminal_type;   // the terminal type it is drawn as
  int rows = 0, columns = 0;   // its size (the terminal type's when the terminal gives none)
  // Each fallback, one line each, as the sysop is told it once.
  std::vector<std::string> notes;
  // False where standard error is the caller's line (standard input/output
  // as the line, and standard error the same terminal or pipe): the caller
  // must never read the sysop's notes.
  bool notes_to_stderr = true;
  // The terminal, open while usable: keys from in_fd, the screen on out_fd
  // (two of one open file for a device named by path).
  unique_fd in_fd, out_fd;
};

// The console for spec (VELMORAN_CONSOLE: a device path, or "none"); with
// spec empty or not given, the process's own terminal when standard input
// and output are terminals and not the caller's line. A terminal that is
// not one, or cannot be opened, leaves the door headless. TERM decides the
// terminal type; one unset, not in the terminal database or without cursor
// addressing falls back to xterm. A terminal smaller than 80 x 25 is still
// drawn, with the status rows kept in view.
console_survey survey_console(const std::string& spec, bool spec_given, bool stdio_is_caller_line);

// Tells the sysop a note on stderr: "VELMORAN: console: " and the note.
void tell_console_note(const std::string& note);

// The note for a terminal of this size, or "" when the local screen fits:
// subject (the terminal) + " is C x R, smaller than ...".
std::string console_size_note(const std::string& subject, int rows, int columns);

}  // namespace vel
