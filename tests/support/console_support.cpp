// The sysop's console on a pty for end-to-end tests.
#include "support/console_support.h"
#include "support/pty_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vel::test {

// Plays the terminal at the master end of a pty and gathers in received_ what is written to the
// slave end. The master does not block, and pump empties it; wait_for, received and a stalled type
// call pump, and nothing is read in between. Texts are compared in the form screen_letters gives
// them.
console_pty::console_pty() {
  master_ = open_pty_master(device_);
  // O_NOCTTY keeps the pty from becoming the test process's own controlling terminal.
  slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

console_pty::~console_pty() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void console_pty::type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) {
      // Reading the output while waiting lets a program that is stuck writing go on and take the
      // keys.
      pump(10);
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
}

void console_pty::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

void console_pty::pump(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  // The timeout covers only the wait for the first bytes; after that, reading goes on until
  // nothing is left.
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool console_pty::wait_for(const std::string& text, double seconds) {
  const std::string wanted = screen_letters(text);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // The letters are made anew from everything received, so a sequence split between two reads is
    // still left out. Text that arrived before the call counts too.
    if (screen_letters(received_).find(wanted) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(50);
  }
}

const std::string& console_pty::received() {
  pump(0);
  return received_;
}

std::string screen_letters(const std::string& bytes) {
  std::string letters;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b') {
      // CSI: parameters up to a final byte 0x40-0x7E; otherwise one more byte.
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // Steps over ESC [ and stops on the final byte, such as the 'm' of ESC [31m; the loop's
        // own step then passes it.
        i += 2;
        while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e)) ++i;
      } else if (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
        i += 2;  // a character set chosen: ESC ( B
      } else {
        ++i;
      }
      continue;
    }
    if (c == ' ' || c == '\r' || c == '\n') continue;
    letters += c;
  }
  return letters;
}

}  // namespace vel::test
