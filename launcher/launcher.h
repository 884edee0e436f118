// VELMODE, the mode launcher: the command line, the usage text, the mode
// file VELMODE.TMP and the start of VELMORAN from the current directory.
#pragma once

#include <string>
#include <vector>

namespace vel::launcher {

// The words of the command line: the arguments split on blanks as DOS
// would split one command-line string, empty words dropped.
std::vector<std::string> command_words(int argc, const char* const* argv);

struct command {
  std::string mode;            // word 1
  std::string drop_file_path;  // word 2, possibly empty
};
command read_command(const std::vector<std::string>& words);

// False when the usage text is due: no mode word, or no drop-file path for
// a mode other than exactly "CONFIG" or exactly "config".
bool command_complete(const command& c);
// For an incomplete command line: what is missing, for the sysop's stderr.
std::string incomplete_command_text(const command& c);

// The lines of the usage text, each ended by "\n": the command line, the
// modes, the exit statuses and the two options.
const std::string& usage_text();
// "VELMODE <version>\n".
std::string version_text();
// The text as it goes out: "\n" on a terminal (which adds the CR itself),
// CR LF anywhere else, where standard output may be the caller's line.
std::string with_line_ends(const std::string& text, bool to_terminal);
// The eight lines shown when VELMORAN cannot be started.
std::string start_failure_text(const std::string& current_directory);
// ESC [2J ESC [H.
const std::string& clear_console_text();

// Creates or overwrites the mode file with the word and CR LF; the old file
// stays whole until the new one is. False (errno set) on failure.
bool write_mode_file(const std::string& path, const std::string& mode);

// What became of the door: not started, ended with an exit status, or
// killed by a signal.
struct door_run {
  bool started = false;
  int start_error = 0;     // when it was not: the system's error number
  int exit_status = 0;     // when it exited
  int killed_by = 0;       // the signal, when one killed it
  bool killed_by_the_bbs = false;  // that signal was one the launcher passed on
};
// Runs the program at program_path (no search of PATH) with the drop-file
// path as its one argument (none when it is empty) and VELMODE_MODE=mode
// added to its environment, and waits for it to end. The program gets
// SIGTERM should the launcher die first.
door_run run_door(const std::string& program_path, const std::string& drop_file_path, const std::string& mode);

// Waits the given milliseconds, blocking in poll().
void pause_for(int milliseconds);

// The whole launcher; the process exit status: the door's own (0 screened,
// 1 set-up error, 2 the call is over, 3 unscreened), 1 when the door could
// not be started, 2 when the BBS's signal killed it, 3 when any other
// signal did.
int run(int argc, const char* const* argv);

}  // namespace vel::launcher
