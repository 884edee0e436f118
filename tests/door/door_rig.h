// A door layer on a socket pair for the door's own tests: the caller's end
// of the line stays here, the console is headless (its key queues are
// filled by hand to play the sysop), and the clock is a counter that every
// idle wait moves on, so limits of minutes pass without real waiting.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/posix/signals.h"

namespace vel::test {

// The texts the program hands the layer.
inline door_texts standard_door_texts() {
  door_texts t;
  t.chat_entered = "\f\r\n\r\nSysop Chat Mode Entered...";
  t.chat_hint = "\xfe ESC to End Chat Mode\r\n";
  t.chat_greeting = "\r\nI'm the SysOp, I've come to have a chat...\r\n";
  t.chat_ended = "\r\n\r\nSysop Chat Mode Ended.\r\n";
  t.idle_warning = "\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.";
  t.idle_hang_up = "\r\n**** User inactivity timeout, Hanging Up...";
  t.pause_heading = "\fPress P to Pause\r\n";
  t.pause_key = "P";
  t.hanging_up = " Hanging Up...";
  t.no_carrier = "No Carrier, Communication Lost.";
  t.file_missing = "\r\n\r\nData file not found.\r\n";
  t.returning = "  Returning to BBS...";
  t.exceeded_mark = "Exceeded  ";
  t.time_limit = "\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";
  t.status_banner = std::string("Velmoran caller screening") + std::string(55, ' ');
  t.shell_start = "\r\nThe Sysop has shelled to DOS...";
  t.shell_banner = "Sysop DOS Shell Function:\r\n\r\nType EXIT to return to door";
  t.shell_return = "\r\nThe Sysop has Returned from DOS, Thanks for Waiting!";
  t.low_time_warning = "\r\n**** Warning: Less than 2 minutes remaining this call.\r\n";
  t.user_name = "John Smith";
  t.baud_text = "2400 Baud";
  t.local_label = "Local Mode";
  t.minutes_suffix = " min. ";
  return t;
}

// The text of a local screen row, 80 characters.
inline std::string row_text(const local_screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= screen_columns; ++col) text += static_cast<char>(cell_at(screen, row, col).ch);
  return text;
}

struct door_rig {
  door_state door;
  int door_fd = -1;
  int caller_fd = -1;
  tick_count ticks = 18 * 100000;  // well past the start of the clock
  tick_count ticks_per_wait = 18;  // each idle wait lasts one unit
  int idle_waits = 0;
  // Called at each idle wait after the clock moved on.
  std::function<void(door_rig&)> on_wait;

  // emulation 0 ASCII, 1 ANSI, 2 AVATAR; local: no line at all.
  explicit door_rig(int emulation = 1, bool local = false) {
    install_signal_handlers();
    int fds[2];
    // Packets keep the boundaries of the door's writes visible.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) throw std::runtime_error("socketpair");
    door_fd = fds[0];
    caller_fd = fds[1];
    door.texts = standard_door_texts();
    door.emulation = emulation_of_graphics(emulation);
    door.clock.ticks = [this] { return ticks; };
    door.idle_hook = [this](door_state&) {
      ticks += ticks_per_wait;
      ++idle_waits;
      if (on_wait) on_wait(*this);
    };
    if (!local) {
      door.line = open_caller_line("fd:" + std::to_string(door_fd));
      door.mode = comm_mode::fossil;
    }
    door.time_allowance = 3600;
    door.start_time = units() - 1;
    door.initialised = true;
  }
  ~door_rig() {
    if (caller_fd >= 0) ::close(caller_fd);
    if (door_fd >= 0) ::close(door_fd);
  }
  door_rig(const door_rig&) = delete;
  door_rig& operator=(const door_rig&) = delete;

  std::int64_t units() const { return ticks / ticks_per_unit; }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(caller_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Each write the door made since the last call, in order.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(caller_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      out.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string received() const {
    std::string all;
    for (const auto& w : writes()) all += w;
    return all;
  }
  // Closes the caller's end: the carrier drops.
  void hang_up_caller() {
    ::close(caller_fd);
    caller_fd = -1;
  }
};

}  // namespace vel::test
