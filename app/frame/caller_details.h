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
  // No DORINFO1.DEF (missing, or empty and so taken for missing): the
  // names came from DOOR.SYS line 10, split at its first blank.
  bool names_from_door_sys = false;
  const char* dorinfo_absence = "";  // then "missing" or "empty"
  std::string failed_path;  // the file that was missing or too short
  std::string reason;       // for the sysop: the file's full path and what is wrong with it
  std::string problem;      // what is wrong, without the path ("missing", "only 35 of the 36 lines the door reads")
};

// How the reader looks for each file: with the door's presence test, which
// deletes an empty file, or only looking (the set-up check), which takes an
// empty file for missing just the same.
enum class drop_file_look { presence_test, look_only };

// Reads both files from dir (trimmed, joined with "/", found without regard
// to letter case); the screen length is corrected (0 or above 23 give 23).
// Without DORINFO1.DEF the first and last name are DOOR.SYS line 10 split
// at its first blank (boards that write one drop file per door); with it,
// its lines 7 and 8. The failure names DORINFO1.DEF when neither file is
// there, and says so when the BBS wrote a DOOR32.SYS, which holds no phone
// numbers, instead of DOOR.SYS. A dir of blanks only names no directory:
// the read fails on "/DORINFO1.DEF" without reading anything, never the
// working directory's own drop files. A file that cannot be read, or a
// directory in its place, is a run-time error.
caller_details_outcome read_caller_details(const std::string& drop_file_dir,
                                           drop_file_look look = drop_file_look::presence_test);

// Start-up's step: on a failure "Vital File Read Failure: " + path, 2 s,
// then a set-up error naming the file and the reason. Names taken from
// DOOR.SYS are said once in the activity log when it opens.
void load_caller_details(program& p);

}  // namespace vel
