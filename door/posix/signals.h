// The process's signals: SIGPIPE and SIGXFSZ ignored, SIGHUP taken as
// carrier loss, SIGTERM and SIGINT as a request to end in order. The
// handlers only set flags and wake poll() through a self-pipe; they do not
// restart an interrupted call, so no blocking call outlasts a signal.
#pragma once

namespace vel {

void install_signal_handlers();
bool hangup_signalled();
bool terminate_signalled();
// The read end of the self-pipe, to poll() with the line and the console.
int signal_wake_fd();
// Empties the self-pipe after a wake-up.
void drain_signal_wake();

}  // namespace vel
