// The caller record as the BBS's drop file gives it, the detection of the
// drop-file kinds from the file name, and the reading of each kind.
#pragma once

#include <string>

namespace vel {

enum class bbs_type : int {
  none = 0,       // local mode, no drop file
  dorinfo = 1,    // DORINFOx.DEF
  door_sys = 2,   // DOOR.SYS
  info_bbs = 3,   // INFO.BBS (EXITINFO.BBS too)
  callinfo = 4,   // CALLINFO.BBS
  sf_dat = 5,     // SF*.DAT
  chain_txt = 6,  // CHAIN.TXT
  pcboard = 7,    // PCBOARD.SYS
  door32 = 8,     // DOOR32.SYS
};

struct caller_record {
  std::string drop_file_name;
  bbs_type type = bbs_type::none;
  std::string user_name;
  std::string location;
  std::string baud_text;
  std::string com_port;
  std::string graphics;
  std::string time_left;
  std::string access_level;
  std::string node;
  std::string alias;
  // DOOR32.SYS only: the line it hands over, as a caller-line name
  // ("stdio", "telnet:N", "fd:N"); empty for every other kind and for a
  // DOOR32.SYS of comm type 0 (local).
  std::string line_spec;
};

// What reading the drop file came to.
enum class drop_file_result {
  read,            // the record is filled
  not_recognised,  // missing file or unknown kind
  too_short,       // the file ends before the last line (or byte) its kind reads
};

struct drop_file_outcome {
  drop_file_result result = drop_file_result::read;
  caller_record record;
  // For not_recognised: "ERROR: " + name + " not found or BBS type not
  // recognized", for the local screen. For too_short: a report naming the
  // file.
  std::string message;
  // For the sysop's stderr: for not_recognised the path as given and what
  // is wrong, with the system's reason where there is one ("Permission
  // denied"); for too_short the message.
  std::string sysop_message;
};

// Reads the drop file named by the command line (already joined into one
// text). An empty command line gives the local-mode defaults. The file is
// opened by the path as given, with a case-insensitive fallback for its
// last component; the upper-cased name serves detection and messages only.
drop_file_outcome read_drop_file(const std::string& command_line);

// The kind a drop-file name (upper-cased, path included) is detected as;
// bbs_type::none when no test recognises it.
bbs_type detect_bbs_type(const std::string& upper_case_name);

// Proper-cases a name in place and returns it: lower case, then the first
// character and every character after one of ' - . and blank upper-cased
// (a-z only).
std::string capitalise_name(std::string& name);
std::string capitalised(std::string name);

}  // namespace vel
