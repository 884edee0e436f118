// The program's state: the caller record and details, the settings, the
// program-wide values, the values of the current run and the activity log.
// One plain struct that every subsystem takes by reference.
#pragma once

#include <string>
#include <vector>

#include "app/frame/settings.h"
#include "door/door.h"
#include "door/posix/unique_fd.h"

namespace vel {

// The caller details the program reads from DORINFO1.DEF and DOOR.SYS.
struct caller_details {
  std::string first_name;
  std::string last_name;
  std::string node_number;
  std::string voice_number;
  std::string data_number;
  std::string screen_length;
  std::string alias;
};

struct program_values {
  std::string version_short = "2.72/Pro";
  std::string version_long = "2.72/Professional";
  std::string version_number = "272";
  std::string today_text;  // dd-mm-yyyy, fixed at start-up
  std::string node_stem;
  std::string drop_file_dir;
};

// The activity log: open from the opening of a CHECK or LAMER run to the
// program end.
struct activity_log {
  bool on = false;        // the logging switch
  open_append_file file;  // opened with O_APPEND; one write() per entry
  std::string path;
  // Entries noted before the log was first opened (start-up's), written
  // once, right after that opening.
  std::vector<std::string> waiting;
};

// The node lock while this process holds it: IN-USE.TMP kept open with an
// flock() on it, so that a lock file no live process holds is known to be
// stale. Empty when the lock is not held.
struct node_lock_hold {
  held_lock_file file;
  std::string node_number;  // the node it names, without leading spaces
  bool held() const { return file.held(); }
};

// The run's own check_voice_numbers and check_data_numbers: taken from the
// settings when the run starts, "N" for a number the caller left blank.
// The settings themselves stay as loaded.
struct number_switches {
  std::string voice;
  std::string data;
};

// Values of one check run (kept when it runs again).
struct check_run_values {
  bool lamer_pass = false;  // the lamer password given: never hung up, asked for no message
  std::string full_name;
  std::string placeholder_number = "123456789";
  number_switches checks;
  node_lock_hold node_lock;
  // How far the run's last scan read USERINFO.DAT, under the node lock it
  // holds, when it found a new user: his record's append looks through
  // only what lies past it.
  unmarked_extent database_read;
};

struct program {
  door_state& door;
  caller_record record;
  settings cfg;
  caller_details caller;
  program_values values;
  check_run_values run;
  activity_log log;
  // VELMORAN.CFG's 27 lines as loaded, when it had them all: the
  // configuration dialogue keeps each of them on Enter. Empty on a fresh
  // node.
  std::vector<std::string> loaded_settings_lines;
  // What the sysop must be told (set-up faults, a damaged database), in the
  // order met: main says each on stderr after "VELMORAN: " once the
  // console is given back.
  std::vector<std::string> sysop_texts;

  explicit program(door_state& d) : door(d) {}
};

}  // namespace vel
