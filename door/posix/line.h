// The caller's line on Linux: standard input/output, an inherited socket,
// a telnet socket, a listening telnet address, or a serial device. Carrier
// loss is end of file, EIO, POLLHUP/POLLERR, EPIPE, ECONNRESET, SIGHUP, a
// lost DCD on a serial line, or a write stalled for 10 seconds.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "door/posix/charset.h"
#include "door/posix/telnet.h"
#include "door/posix/terminal_keys.h"
#include "door/posix/unique_fd.h"

namespace vel {

enum class line_kind : std::uint8_t { none, stdio, socket, telnet, serial };

struct caller_line {
  line_kind kind = line_kind::none;
  // The descriptors the door reads and writes: both are `owned` when the
  // door opened the line itself (a device, an accepted call), else the
  // ones the BBS handed over.
  int in_fd = -1;
  int out_fd = -1;
  unique_fd owned;
  bool carrier_lost = false;
  bool hung_up = false;           // hung up by the door itself: final, and no lost carrier
  // Every descriptor of the line let go (a pty or a pipe, which the door
  // cannot drop otherwise): the line is gone for good.
  bool given_up = false;
  // The door ended the connection itself (a socket shut down, or the line
  // given up): nothing reaches the caller any more, nor comes from him.
  bool ended = false;
  bool dtr_dropped = false;       // DTR left low after a stalled write, raised again at close
  bool has_modem_lines = false;   // serial: TIOCM_CAR can be read
  bool restore_termios = false;
  struct termios saved_termios {};
  telnet_filter telnet;
  // What the caller's terminal speaks; the door's own bytes are code page 437.
  line_charset charset = line_charset::cp437;
  utf8_decoder decoder;
  // The escape sequences of the caller's terminal, read as single keys.
  escape_reader escape;
  // The last key received was CR: a LF or NUL right after it belongs to
  // that Enter (CR LF, CR NUL), even when it comes in a later read.
  bool after_carriage_return = false;
  // Receive ring: keys read from the descriptor, not yet taken (a byte, or
  // terminal_key).
  std::array<std::uint16_t, 4096> receive{};
  std::size_t receive_head = 0, receive_count = 0;
  std::uint64_t reads = 0;  // reads that brought bytes, so a wait with nothing new is known
  int stall_limit_ms = 10000;
  // File status flags of in_fd / out_fd before the line made them
  // non-blocking, and their descriptor flags before close-on-exec was set
  // (-1: untouched), put back by close_caller_line.
  int saved_in_flags = -1;
  int saved_out_flags = -1;
  int saved_in_fd_flags = -1;
  int saved_out_fd_flags = -1;
};

// What a listening line does while it waits for its caller.
struct listen_watch {
  // Told the address once the door listens on it.
  std::function<void(const std::string& address)> listening;
  // One more descriptor to wake on (the sysop's keyboard), or -1.
  std::function<int()> wake_fd;
  // Asked at every wake-up and at least once a tick: false gives up.
  std::function<bool()> keep_waiting;
};

// Opens the line named by spec: "stdio", "fd:N", "telnet:N",
// "listen:HOST:PORT" (waits for one telnet connection) or a device path.
// Every descriptor of the line is made close-on-exec. Throws run_time_error
// when it cannot be opened.
caller_line open_caller_line(const std::string& spec, const listen_watch& watch = {});
// Why open_caller_line would refuse the named line before opening anything
// (a descriptor that is no number, a listening port out of range); ""
// when the name is sound. A device is only known by opening it.
std::string line_spec_problem(const std::string& spec);
// The device of a DOS com port number n (1-based): /dev/ttyS<n-1>.
std::string serial_device_for_port(int port);
// What kind of connection an open line is, for the sysop's status row:
// "Telnet", "Socket", "Terminal", "Pipe", "Serial" or "Stdio".
std::string line_name(const caller_line& line);

// Reads what has arrived (never blocks); true when a key can be taken.
bool line_keys_waiting(caller_line& line);
// The next received key, or -1 when none waits: a byte of the caller's
// (code page 437; Enter is one CR whatever the terminal sends, and DEL is
// Backspace, 8), or terminal_key for a key his terminal sent as an escape
// sequence.
int line_read_key(caller_line& line);
// To be called after every wait on the line (at most a tick): an ESC that
// nothing followed meanwhile is the ESC key by itself, and an unfinished
// sequence is dropped.
void line_waited(caller_line& line);
// Sends the bytes in one write where the descriptor takes them (as UTF-8
// for a UTF-8 caller); dropped when the carrier is gone. A write that
// cannot proceed for stall_limit_ms ends the connection as a hang-up would
// and marks the carrier lost.
void line_write(caller_line& line, std::string_view bytes);
// True once the carrier is gone (checks the modem lines of a serial line).
bool line_carrier_lost(caller_line& line);
// DTR off / on on a serial line. For a connection, off ends it for good: a
// socket is shut down; a pty or a pipe is let go (its terminal settings
// restored, each of its descriptors replaced by /dev/null), so that the
// other side sees the end.
void line_set_dtr(caller_line& line, bool on);
// Discards every received byte not yet taken, and what the kernel holds.
void line_flush_input(caller_line& line);
// The descriptor to poll() for input, or -1.
int line_poll_fd(const caller_line& line);
// Restores the terminal settings and closes what the line opened.
void close_caller_line(caller_line& line);

}  // namespace vel
