// The sysop's shell (Alt-J): the console's terminal is handed to a command
// interpreter while the caller waits, with the banner on the terminal's own
// screen, then the local screen is taken back as the caller still sees it.
#include <string>

#include "door/output.h"
#include "door/posix/console.h"
#include "door/posix/process.h"
#include "door/supervision.h"

namespace vel {

void sysop_shell(door_state& door) {
  // Without a console there is no terminal to run a shell on.
  if (!door.console.present) return;
  // A shell that cannot be run is the sysop's business alone: the caller is
  // told nothing, the sysop reads why on the status row.
  const std::vector<std::string> programs = sysop_shell_programs();
  if (programs.empty()) {
    status_message(door, door.texts.shell_unusable);
    return;
  }
  door.in_shell = true;
  std::string start(line_end);
  start += door.texts.shell_start;
  show_line(door, start);
  // The caller's screen stays as it is while the sysop is away: the local
  // copy of it comes back afterwards.
  const local_screen callers_screen = door.screen;
  clear_whole_screen(door.screen);
  door.screen.row = 1;
  door.screen.col = 1;
  std::string banner(line_end);
  banner += door.texts.shell_banner;
  local_show(door, banner);
  door.screen.row = door.params.shell_row;
  door.screen.col = 1;
  ++door.screen.generation;
  // The sysop reads the banner where the shell runs: on the terminal's own
  // screen, cleared first, once the door's screen has been left (an xterm
  // shows the door on its alternate screen, which leaving takes away).
  banner += line_end;
  console_suspend(door.console, banner);
  const shell_outcome outcome = run_sysop_shell(door.console.in_fd.get(), door.console.out_fd.get(), programs);
  const std::uint64_t generation = door.screen.generation;
  door.screen = callers_screen;
  door.screen.generation = generation + 1;
  console_resume(door.console);
  draw_status_rows_then_time(door);
  door.in_shell = false;
  // The BBS's SIGHUP or SIGTERM ended the shell: now the door ends too.
  if (outcome.end == shell_end::ended_for_door) end_if_signalled(door);
  if (outcome.end == shell_end::not_started) status_message(door, door.texts.shell_unusable);
  std::string back(line_end);
  back += door.texts.shell_return;
  back += line_end;
  show_line(door, back);
}

}  // namespace vel
