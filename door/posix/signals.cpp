// Signals (placeholder until the platform lands).
#include "door/posix/signals.h"

namespace vel {
void install_signal_handlers() {}
bool hangup_signalled() { return false; }
bool terminate_signalled() { return false; }
int signal_wake_fd() { return -1; }
void drain_signal_wake() {}
}  // namespace vel
