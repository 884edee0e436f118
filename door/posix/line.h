// The caller's line on Linux: standard input/output, an inherited socket,
// a telnet socket, a listening telnet address, or a serial device. Carrier
// loss is end of file, EIO, POLLHUP/POLLERR, EPIPE, ECONNRESET, SIGHUP, a
// lost DCD on a serial line, or a write stalled for 10 seconds.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/posix/telnet.h"

namespace vel {

enum class line_kind : std::uint8_t { none, stdio, socket, telnet, serial };

struct caller_line {
  line_kind kind = line_kind::none;
  int in_fd = -1;
  int out_fd = -1;
  bool owns_fds = false;
  bool carrier_lost = false;
  bool hung_up = false;           // shut down by hang_up: final
  bool has_modem_lines = false;   // serial: TIOCM_CAR can be read
  bool restore_termios = false;
  struct termios saved_termios {};
  telnet_filter telnet;
  // Receive ring: bytes read from the descriptor, not yet taken.
  std::array<std::uint8_t, 4096> receive{};
  std::size_t receive_head = 0, receive_count = 0;
  int stall_limit_ms = 10000;
  // File status flags of in_fd / out_fd before the line made them
  // non-blocking (-1: untouched), put back by close_caller_line.
  int saved_in_flags = -1;
  int saved_out_flags = -1;
};

// Opens the line named by spec: "stdio", "fd:N", "telnet:N",
// "listen:HOST:PORT" (waits for one telnet connection) or a device path.
// Throws run_time_error when it cannot be opened.
caller_line open_caller_line(const std::string& spec);
// The device of a DOS com port number n (1-based): /dev/ttyS<n-1>.
std::string serial_device_for_port(int port);

// Reads what has arrived (never blocks); true when a byte can be taken.
bool line_bytes_waiting(caller_line& line);
// The next received byte, or -1 when none waits.
int line_read_byte(caller_line& line);
// Sends the bytes in one write where the descriptor takes them; dropped when
// the carrier is gone. A write that cannot proceed for stall_limit_ms marks
// the carrier lost.
void line_write(caller_line& line, std::string_view bytes);
// True once the carrier is gone (checks the modem lines of a serial line).
bool line_carrier_lost(caller_line& line);
// DTR off / on on a serial line; for a connection, off shuts it down.
void line_set_dtr(caller_line& line, bool on);
// Discards every received byte not yet taken, and what the kernel holds.
void line_flush_input(caller_line& line);
// The descriptor to poll() for input, or -1.
int line_poll_fd(const caller_line& line);
// Restores the terminal settings and closes what the line opened.
void close_caller_line(caller_line& line);

}  // namespace vel
