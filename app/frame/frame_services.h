// The frame's shared services: the presence test for files, the timed
// wait, typing a screen file, the check screen, the exit path and the
// program end.
#pragma once

#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

// The name of an existing DOS-named file in the current directory (exact
// name first, then without regard to letter case), or the name itself.
// Trailing blanks name the same file as without them, as on DOS.
std::string dos_name(const std::string& name);

// Whether a file the door reads is there, changing nothing (by its DOS
// name). Reading is all the test needs: a file the door may only read
// (owned by the sysop, written read-only by the BBS) is present. A
// directory or another non-regular file in its place, or a file that
// cannot be read, is a run-time error naming the file and the reason. A
// missing file or directory is absent, as is an empty name.
file_presence examine_file(const std::string& name);

// The same, and an empty file is deleted where the directory allows it (a
// read-only directory keeps it; it still counts as absent).
file_presence presence_of(const std::string& name);

// presence_of(name) == present.
bool file_present(const std::string& name);

// "<full path> is missing" or "<full path> is empty", for the sysop.
std::string absence_text(const std::string& name, file_presence presence);

// Waits whole seconds with call supervision running; 0 or less is a
// run-time error.
void timed_wait(program& p, long long seconds);

// Types a text file line by line with show_line; a missing file shows
// "<name> File Not Found! - Report To Sysop.", waits 2 s and ends as a
// set-up error.
void list_screen_file(program& p, const std::string& name);

// VELMORAN.ANS at the start of a check run; without it the door ends as a
// set-up error.
void show_check_screen(program& p);

// How a check run leaves its caller, as the run's driver decided.
struct leaving {
  bool sent_away = false;   // disconnected: he failed, or a list or the lamer password sent him away
  bool lamer_pass = false;  // the lamer password given: back to the BBS at once, never hung up
};

// Whether the exit path hangs up on the caller: sent away, no lamer
// password given, and hang_up_duplicates exactly "Y".
bool hangs_up(const leaving& how, std::string_view hang_up_duplicates);

// The normal end of a check run: this run's node lock released, hang-up or
// closing line, exit_delay, program end. A set-up fault told before it
// (note_setup_fault) or met on the way to the hang-up does not spare the
// caller the hang-up; it does end the path once the caller is left as the
// run decided.
[[noreturn]] void exit_path(program& p, const leaving& how);

// Every path's end: all files closed, door_exit.
[[noreturn]] void program_end(program& p);

// A stop for a reason of set-up (a file the door cannot read or write, a
// missing directory, a missing screen file, any run-time error):
// note_setup_fault, then the program end. What the caller's screen shows
// is up to the caller of this.
[[noreturn]] void setup_failure(program& p, const std::string& what);

// A set-up fault told without ending the run: the text goes into the
// activity log when it is open and, once the console is given back, to
// stderr after "VELMORAN: "; the door ends with exit status 1, or 2 once
// it has hung up on the caller (the call is over whatever else went
// wrong). Control bytes in the text become "?", so a name taken from a
// file can send no codes to the sysop's terminal.
void note_setup_fault(program& p, const std::string& what);

// A run-time error met after the run's verdict, while it is carried out:
// told with note_setup_fault, so that the run can still leave the caller
// as it decided. A failure that the BBS's signal caused (a wait for a file
// lock it broke off) ends the door as the signal asks instead.
void note_run_time_error(program& p, const run_time_error& error);

// True once a set-up fault has been told: the door ends as a set-up error.
bool setup_fault_noted(const program& p);

// Lets the node lock go when this process holds it: IN-USE.TMP is deleted
// only while it is still the file this process holds. Every way out of a
// run that took the lock calls it; it never throws.
void release_own_node_lock(program& p);

}  // namespace vel
