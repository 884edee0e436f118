// The program's own reading of DORINFO1.DEF and DOOR.SYS in the drop-file
// directory (RA).
#pragma once

#include <string>

#include "app/frame/program.h"

namespace vel {

// How many lines of each file the program reads (the last one it uses).
inline constexpr std::size_t dorinfo_lines_read = 8;
inline constexpr std::size_t door_sys_lines_read = 36;

enum class caller_details_result { read, read_failure };

struct caller_details_outcome {
  caller_details_result result = caller_details_result::read;
  caller_details details;
  std::string failed_path;  // the file that was missing or too short
  std::string reason;       // for the sysop: the file's full path and what is wrong with it
};

// Reads both files from dir (trimmed, joined with "/", found without regard
// to letter case); the screen length is corrected (0 or above 23 give 23).
// A dir of blanks only names no directory: the read fails on
// "/DORINFO1.DEF" without reading anything, never the working directory's
// own drop files. A file that cannot be read, or a directory in its place,
// is a run-time error.
caller_details_outcome read_caller_details(const std::string& drop_file_dir);

// Start-up's step: on a failure "Vital File Read Failure: " + path, 2 s,
// then a set-up error naming the file and the reason.
void load_caller_details(program& p);

}  // namespace vel
