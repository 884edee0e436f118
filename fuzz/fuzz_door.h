// Shared by the fuzz targets that play the caller: an in-process door on a
// stream socket pair (fd:N or telnet:N), no local console, and a clock that
// each idle wait moves on by one timer unit, so limits of minutes pass at
// once. The fuzz input is written as the caller's bytes and the caller's
// end is closed, so every dialogue ends at the latest on carrier loss.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/frame/door_texts.h"
#include "app/frame/program.h"
#include "app/frame/settings.h"
#include "door/door.h"
#include "door/errors.h"
#include "door/posix/signals.h"

namespace vel::fuzz {

// Bound on the idle waits of one input: a dialogue that keeps waiting past
// this after the carrier dropped has hung.
inline constexpr int max_idle_waits = 200000;

struct caller_door {
  door_state door;
  int door_fd = -1;
  int caller_fd = -1;
  tick_count ticks = 18 * 100000;
  int idle_waits = 0;

  caller_door(std::string_view caller_bytes, bool telnet) {
    static const bool handlers = [] {
      install_signal_handlers();
      return true;
    }();
    (void)handlers;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    door_fd = fds[0];
    caller_fd = fds[1];
    // Room for the whole input at once, and for the door's replies.
    int size = 1 << 20;
    ::setsockopt(caller_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(door_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(door_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::size_t sent = 0;
    while (sent < caller_bytes.size()) {
      ssize_t n = ::send(caller_fd, caller_bytes.data() + sent, caller_bytes.size() - sent, MSG_DONTWAIT);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // The caller hangs up after his last byte; his end still reads what
    // the door writes until it is drained below.
    ::shutdown(caller_fd, SHUT_WR);
    caller_record record;
    record.user_name = "John Smith";
    door.texts = make_door_texts(record);
    door.emulation = terminal_emulation::ansi;
    door.clock.ticks = [this] { return ticks; };
    door.idle_hook = [this](door_state&) {
      ticks += 18;
      if (++idle_waits > max_idle_waits) __builtin_trap();
      drain();
    };
    door.line = open_caller_line((telnet ? "telnet:" : "fd:") + std::to_string(door_fd));
    door.mode = comm_mode::fossil;
    door.time_allowance = 3600;
    door.start_time = ticks / ticks_per_unit - 1;
    door.initialised = true;
  }
  ~caller_door() {
    close_caller_line(door.line);
    ::close(caller_fd);
    ::close(door_fd);
  }
  caller_door(const caller_door&) = delete;
  caller_door& operator=(const caller_door&) = delete;

  // What the door wrote, taken so that its writes never stall.
  std::string received;
  void drain() {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(caller_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      if (received.size() < (1u << 20)) received.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Runs one dialogue; true when it ended the door.
  template <typename F>
  bool run(F&& dialogue) {
    try {
      dialogue();
    } catch (const door_ended&) {
      drain();
      return true;
    } catch (const run_time_error&) {
      drain();
      return true;
    }
    drain();
    return false;
  }
};

// Settings for a program on the door: the stock answers with short,
// known passwords so that inputs can get past them.
inline void set_fuzz_settings(program& p) {
  set_settings_from_lines(p.cfg, {"6", "5", "12", "N", "Y", "N", "9", "03", "Y", "", "Unknown BBS", "LAMER",
                                  std::string(1, '\xFE'), "3", "Y", "VELMORAN.LOG", "N", "Y", "ADD", "DEL", "2",
                                  "1", "N", " ", "Unknown", "Y", "Y"});
  set_colours_from_lines(p.cfg, default_colour_lines());
  p.values.today_text = "05-03-2024";
  p.values.node_stem = "VEL00001";
  p.caller.node_number = "1";
}

}  // namespace vel::fuzz
