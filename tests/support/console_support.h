// The sysop's console for end-to-end tests: a pty whose slave the door opens
// as VELMORAN_CONSOLE, and whose master plays the sysop's terminal.
#pragma once

#include <string>

namespace vel::test {

class console_pty {
 public:
  console_pty();  // 80 x 25
  ~console_pty();
  console_pty(const console_pty&) = delete;
  console_pty& operator=(const console_pty&) = delete;

  // The device to name in VELMORAN_CONSOLE.
  const std::string& device() const { return device_; }
  // Types keys as the sysop.
  void type(const std::string& keys);
  // Sets the terminal's size, as a window resized to it.
  void resize(int rows, int columns);
  // Reads what the door drew until it holds text, or the time is up. The
  // comparison leaves out escape sequences and blanks on both sides: a
  // screen library moves the cursor over blanks instead of writing them.
  bool wait_for(const std::string& text, double seconds = 20);
  // Everything the terminal received, as sent.
  const std::string& received();

 private:
  void pump(int timeout_ms);
  int master_ = -1;
  int slave_ = -1;  // kept open, so the master never reads end of file
  std::string device_;
  std::string received_;
};

// The text without escape sequences (ESC and what follows it up to its
// final byte) and without blanks.
std::string screen_letters(const std::string& bytes);

}  // namespace vel::test
