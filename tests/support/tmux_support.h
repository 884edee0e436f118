// Test support: a real terminal for tests of what the sysop sees. A tmux
// server of the test's own runs one window; its pane's terminal is the
// console the door draws on, and capture-pane reads the screen back as the
// sysop would see it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vel::test {

// True when tmux is installed.
bool tmux_available();

class tmux_window {
 public:
  // A window of columns x rows (no status line) running command with
  // /bin/sh -c.
  tmux_window(int columns, int rows, const std::string& command);
  // Ends the server (its own socket: no other tmux is touched).
  ~tmux_window();
  tmux_window(const tmux_window&) = delete;
  tmux_window& operator=(const tmux_window&) = delete;

  // The pane's terminal device, to name in VELMORAN_CONSOLE.
  const std::string& device() const { return device_; }
  // The screen now, one text per row, trailing blanks dropped.
  std::vector<std::string> screen() const;
  // Waits until the screen satisfies the test; false after the timeout.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& test, double seconds = 20) const;
  // Keys as tmux names them ("M-j", "Enter", or text).
  void send_keys(const std::string& keys) const;
  void resize(int columns, int rows) const;

 private:
  std::string run(const std::vector<std::string>& args) const;
  std::string directory_;
  std::string socket_;
  std::string device_;
};

// The screen as one text, rows numbered from 1, for a failure message.
std::string screen_text(const std::vector<std::string>& rows);

}  // namespace vel::test
