// The sysop's shell (Alt-J): the console's terminal is handed to a command
// interpreter while the caller waits, with the banner on the terminal's own
// screen, then the local screen is taken back.
#include <string>

#include "door/output.h"
#include "door/posix/console.h"
#include "door/posix/process.h"
#include "door/supervision.h"

namespace vel {

void sysop_shell(door_state& door) {
  // Without a console there is no terminal to run a shell on.
  if (!door.console.present) return;
  door.in_shell = true;
  std::string start(line_end);
  start += door.texts.shell_start;
  show_line(door, start);
  clear_whole_screen(door.screen);
  std::string banner(line_end);
  banner += door.texts.shell_banner;
  local_show(door, banner);
  door.screen.row = door.params.shell_row;
  door.screen.col = 1;
  ++door.screen.generation;
  // The sysop reads the banner where the shell runs: on the terminal's own
  // screen once the door's screen has been left (an xterm shows the door on
  // its alternate screen, which leaving takes away).
  banner += line_end;
  console_suspend(door.console, banner);
  run_sysop_shell(door.console.in_fd.get(), door.console.out_fd.get());
  console_resume(door.console);
  draw_status_rows_then_time(door);
  door.screen.row = 1;
  door.screen.col = 1;
  ++door.screen.generation;
  std::string back(line_end);
  back += door.texts.shell_return;
  back += line_end;
  show_line(door, back);
  door.in_shell = false;
}

}  // namespace vel
