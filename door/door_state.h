// The door layer's state: the texts and parameters the program hands over,
// the local screen, the caller line, the console, the clock and the flags
// of call supervision. One plain struct, passed by reference everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "door/drop_file.h"
#include "door/errors.h"
#include "door/emulator.h"
#include "door/posix/clock.h"
#include "door/posix/console.h"
#include "door/posix/line.h"

namespace vel {

// Caller-visible texts the layer uses, and its texts for the sysop's
// status rows; the program decides their wording.
struct door_texts {
  std::string chat_entered;
  std::string chat_hint;
  std::string chat_greeting;
  std::string sysop_typing_colour;
  std::string caller_typing_colour;
  std::string chat_ended;
  std::string idle_warning;
  std::string idle_hang_up;
  std::string pause_heading;
  std::string pause_key;
  std::string hanging_up;
  std::string no_carrier;
  std::string file_missing;
  std::string returning;
  std::string exceeded_mark;
  std::string time_limit;
  std::string status_banner;  // 80 characters, tags already written in
  std::string shell_start;
  std::string shell_banner;
  std::string shell_return;
  std::string shell_unusable;  // status row: no shell could be run (the sysop's alone)
  std::string low_time_warning;
  std::string user_name;
  std::string location;
  std::string baud_text;
  std::string com_port;
  std::string graphics;
  std::string time_left;
  std::string local_label;
  std::string minutes_suffix;
};

struct door_parameters {
  int hang_up_delay = 55;         // ticks DTR stays low
  int pause_limit = 15;           // units a P pause lasts at most
  int inactivity_limit = 999;     // units idle before the hang-up
  int no_carrier_delay = 18;      // ticks
  int file_missing_delay = 72;    // ticks
  int caller_lines = 23;
  int status_attribute = 27;
  int low_time_threshold = 120;   // units
  int shell_row = 5;
  int baud_column = 42;
};

enum class comm_mode : int { local = -1, fossil = 0, uart = 1 };

// The caller's terminal: what colours and cursor moves are sent as.
enum class terminal_emulation : std::uint8_t { ascii, ansi, avatar };

enum class multitasker_kind : int { dos = 0, windows = 1, desqview = 2, doubledos = 3, pc_mos = 4, os2 = 5 };

struct door_state {
  door_texts texts;
  door_parameters params;
  local_screen screen;
  terminal_emulation emulation = terminal_emulation::avatar;
  comm_mode mode = comm_mode::local;
  caller_line line;
  local_console console;
  door_clock clock;
  std::int64_t start_time = 0;    // units
  std::int64_t time_allowance = 0;  // seconds (units)
  bool low_time_warning_given = false;
  bool in_chat = false;
  bool in_shell = false;
  bool initialised = false;
  bool ended = false;
  bool exiting = false;           // door_exit under way: a second call only unwinds
  bool carrier_ending = false;    // the no-carrier ending is under way
  // The exit status the program asks for: screened, setup_error or
  // unscreened. door_exit reports call_over instead when the call is over.
  exit_status outcome = exit_status::screened;
  bool call_over = false;         // the door hung up, or the carrier was lost
  bool keys_masked = false;       // a password is being typed: the trace shows its keys as masks
  // Tests: called by every idle_wait before it polls, which then does not
  // block, so a test can move an injected clock on as the door waits.
  std::function<void(door_state&)> idle_hook;
};

}  // namespace vel
