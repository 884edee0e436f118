// A real terminal for end-to-end tests: a program (Debian's telnet, as a
// caller runs it) in a tmux window of 80 x 25 with UTF-8, typed at with
// send-keys (its BSpace sends DEL, as today's terminals do) and read with
// capture-pane. Each terminal has a tmux server of its own.
#pragma once

#include <string>
#include <vector>

namespace vel::test {

// True when tmux and telnet can be run.
bool tmux_and_telnet_installed();

class tmux_terminal {
 public:
  // Runs the shell command in a new window; the window stays as it is
  // after the program ends, so its last screen can still be read.
  explicit tmux_terminal(const std::string& command);
  ~tmux_terminal();
  tmux_terminal(const tmux_terminal&) = delete;
  tmux_terminal& operator=(const tmux_terminal&) = delete;

  // Types the text as it stands.
  void type(const std::string& text) const;
  // Presses keys by tmux's names ("BSpace", "Enter", "Left", "DC" for
  // Delete), one after the other.
  void press(const std::vector<std::string>& keys) const;
  // The screen now: 25 rows, without trailing blanks.
  std::vector<std::string> screen() const;
  // The screen as one text, rows joined with LF.
  std::string screen_text() const;
  // Waits until the screen holds the text, or the time is up.
  bool wait_for(const std::string& text, double seconds = 20) const;
  // Waits until the program in the window has ended.
  bool wait_ended(double seconds = 20) const;

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
};

}  // namespace vel::test
