// A real terminal for end-to-end tests: a program (Debian's telnet, as a
// caller runs it) in a tmux window of 80 x 25 with UTF-8, typed at with
// send-keys (its BSpace sends DEL, as today's terminals do) and read with
// capture-pane. Each terminal has a tmux server of its own. Its pane's
// device can also be the sysop's console (VELMORAN_CONSOLE), in a window
// the test resizes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vel::test {

// True when tmux and telnet can be run.
bool tmux_and_telnet_installed();
// True when tmux can be run.
bool tmux_installed();

class tmux_terminal {
 public:
  // Runs the shell command in a new window of columns x rows; the window
  // stays as it is after the program ends, so its last screen can still be
  // read.
  explicit tmux_terminal(const std::string& command, int columns = 80, int rows = 25);
  ~tmux_terminal();
  tmux_terminal(const tmux_terminal&) = delete;
  tmux_terminal& operator=(const tmux_terminal&) = delete;

  // Types the text as it stands.
  void type(const std::string& text) const;
  // Presses keys by tmux's names ("BSpace", "Enter", "Left", "DC" for
  // Delete), one after the other.
  void press(const std::vector<std::string>& keys) const;
  // The screen now: one text per row, without trailing blanks.
  std::vector<std::string> screen() const;
  // The screen as one text, rows joined with LF.
  std::string screen_text() const;
  // Waits until the screen holds the text, or the time is up.
  bool wait_for(const std::string& text, double seconds = 20) const;
  // Waits until the screen passes the test, or the time is up.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& test, double seconds = 20) const;
  // Waits until the program in the window has ended.
  bool wait_ended(double seconds = 20) const;
  // The window's terminal device.
  std::string device() const;
  // Resizes the window, as the sysop drags it to a new size.
  void resize(int columns, int rows);

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
  int rows_ = 25;
};

// The screen as one text, each row numbered, for a failure message.
std::string numbered_rows(const std::vector<std::string>& rows);

}  // namespace vel::test
