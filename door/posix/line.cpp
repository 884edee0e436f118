// Caller line (placeholder until the platform lands).
#include "door/posix/line.h"

#include "door/errors.h"

namespace vel {
caller_line open_caller_line(const std::string& spec) { throw run_time_error("caller line not built yet: " + spec); }
std::string serial_device_for_port(int port) { return "/dev/ttyS" + std::to_string(port - 1); }
bool line_bytes_waiting(caller_line&) { return false; }
int line_read_byte(caller_line&) { return -1; }
void line_write(caller_line&, std::string_view) {}
bool line_carrier_lost(caller_line& line) { return line.carrier_lost; }
void line_set_dtr(caller_line&, bool) {}
void line_flush_input(caller_line&) {}
int line_poll_fd(const caller_line& line) { return line.in_fd; }
void close_caller_line(caller_line&) {}
}  // namespace vel
