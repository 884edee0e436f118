// tmux driven through its command line: one server per terminal on a
// socket of its own, a window without a status line so that all 25 rows
// are the program's. The window's shell waits on after the program, so
// that its last screen stays as the program left it.
#include "support/tmux_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vel::test {

namespace {

// A word for sh -c: in single quotes, each quote closed and escaped.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and opens a new one: it's becomes 'it'\''s', which
      // the shell reads as one word.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Collects standard output until the command closes it. The exit status is dropped, so a command
// that fails gives whatever it printed, often an empty string; only a failing popen throws.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run: " + command);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// Counts from 1 within this process. Together with the process id it keeps the socket and config
// names of terminals that run side by side apart.
int serial_number() {
  static int next = 0;
  return ++next;
}

}  // namespace

bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

bool tmux_and_telnet_installed() {
  return std::system("command -v tmux >/dev/null 2>&1 && command -v telnet >/dev/null 2>&1") == 0;
}

tmux_terminal::tmux_terminal(const std::string& command, int columns, int rows) : rows_(rows) {
  const std::string base = "/tmp/velmoran-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(serial_number());
  socket_ = base + ".socket";
  const std::string config = base + ".conf";
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before tmux starts and reads them.
  std::ofstream(config) << "set -g status off\nset -g history-limit 0\n";
  // UTF-8 whatever the locale the tests run in (-u), as a caller's
  // terminal of today is.
  const std::string start = "LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -S " + quoted(socket_) + " -f " + quoted(config) +
                            " new-session -d -s caller -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                            quoted(command + "; exec sleep 86400");
  const int status = std::system(start.c_str());
  // Removed before the status is checked, since the destructor does not run when a constructor
  // throws.
  std::remove(config.c_str());
  if (status != 0) throw std::runtime_error("tmux did not start: " + start);
}

tmux_terminal::~tmux_terminal() {
  tmux("kill-server");
  std::remove(socket_.c_str());
}

// The arguments reach the shell as they are, so callers quote what needs it. Error messages are
// discarded, and a failed command usually shows only as empty output.
std::string tmux_terminal::tmux(const std::string& arguments) const {
  return output_of("tmux -u -S " + quoted(socket_) + " " + arguments + " 2>/dev/null");
}

// With -l the text "Enter" is typed as five letters instead of pressing the key; -- lets the text
// begin with a dash.
void tmux_terminal::type(const std::string& text) const { tmux("send-keys -t caller -l -- " + quoted(text)); }

void tmux_terminal::press(const std::vector<std::string>& keys) const {
  for (const std::string& key : keys) tmux("send-keys -t caller " + quoted(key));
}

// Gives exactly rows_ entries, so a test can index any row. With four rows, "ab  \n\ncd\n" becomes
// "ab", "", "cd", "".
std::vector<std::string> tmux_terminal::screen() const {
  std::vector<std::string> lines;
  const std::string text = tmux("capture-pane -p -t caller");
  std::size_t at = 0;
  while (at < text.size() && lines.size() < static_cast<std::size_t>(rows_)) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text; at then passes the end and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  lines.resize(static_cast<std::size_t>(rows_));
  return lines;
}

std::string tmux_terminal::screen_text() const {
  std::string text;
  for (const std::string& line : screen()) text += line + "\n";
  return text;
}

// Looks at the screen before the clock, so even 0 seconds gives one look. Rows are joined by LF
// without trailing blanks, so text that wraps onto the next row matches only with the LF in it.
bool tmux_terminal::wait_for(const std::string& text, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (screen_text().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The test is called again on a fresh screen about every 20 ms, so it must bear repeated calls.
bool tmux_terminal::wait_until(const std::function<bool(const std::vector<std::string>&)>& test,
                               double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (test(screen())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string tmux_terminal::device() const {
  std::string tty = tmux("display-message -p -t caller '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  return tty;
}

void tmux_terminal::resize(int columns, int rows) {
  tmux("resize-window -t caller -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  // screen() cuts and pads to this height, so it has to follow the window.
  rows_ = rows;
}

std::string numbered_rows(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) text += std::to_string(i + 1) + "|" + rows[i] + "\n";
  return text;
}

// The shell replaces itself with sleep once the command is done, so that name in the foreground
// marks the end. The output ends in a newline, hence the prefix match.
bool tmux_terminal::wait_ended(double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (tmux("display-message -p -t caller '#{pane_current_command}'").starts_with("sleep")) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vel::test
