// Starting child programs: the sysop's shell on the console.
#pragma once

#include <string>

namespace vel {

// Runs COMSPEC, else SHELL, else /bin/sh interactively on the console's
// terminal and waits until it exits. Returns its exit status, -1 when it
// could not be started.
int run_sysop_shell(int console_in_fd, int console_out_fd);

}  // namespace vel
