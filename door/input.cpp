// Caller input: the local keyboard and the caller's line merged into one
// stream of key texts, the supervised wait for a key, the one-line edit
// field and the throwing away of typed-ahead keys.
#include "door/input.h"

#include "door/dos_text.h"
#include "door/output.h"
#include "door/posix/console.h"
#include "door/posix/line.h"
#include "door/posix/trace.h"
#include "door/supervision.h"

namespace vel {

namespace {

// A key received, as the trace shows it: a printable one as itself, any
// other byte as a number; inside a password field only "*".
void trace_key(const door_state& door, std::string_view from, std::string_view key) {
  if (!tracing() || key.empty()) return;
  if (door.keys_masked) {
    trace(trace_topic::key, from, " *");
    return;
  }
  if (key == caller_terminal_key) {
    trace(trace_topic::key, from, " a key of his terminal");
    return;
  }
  char shown[4 * 8] = {};
  std::size_t n = 0;
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : key.substr(0, 7)) {
    const auto byte = static_cast<unsigned char>(c);
    shown[n++] = ' ';
    if (byte > 32 && byte < 127) {
      shown[n++] = c;
      continue;
    }
    shown[n++] = hex[byte >> 4];
    shown[n++] = hex[byte & 15];
    shown[n++] = 'h';
  }
  trace(trace_topic::key, from, std::string_view(shown, n));
}

}  // namespace

std::string read_key(door_state& door) {
  refresh_time_field(door);
  console_poll_keys(door.console);
  if (console_key_waiting(door.console)) {
    std::string key = console_read_key(door.console);
    trace_key(door, "console", key);
    return key;
  }
  return read_caller_key(door);
}

std::string read_caller_key(door_state& door) {
  if (door.mode == comm_mode::local) return {};
  const int key = line_read_key(door.line);
  std::string read;
  if (key == terminal_key) read = std::string(caller_terminal_key);
  else if (key >= 0) read = std::string(1, static_cast<char>(key));
  trace_key(door, "caller", read);
  return read;
}

std::string wait_key(door_state& door) {
  refresh_time_field(door);
  for (;;) {
    await_input(door);
    std::string key = read_key(door);
    if (!key.empty()) return key;
  }
}

void input_field(door_state& door, std::string_view prompt, std::string& result, int fg, int bg, int maxlen) {
  const int saved_fg = door.screen.attribute % 16;
  const int saved_bg = door.screen.attribute / 16;
  show_text(door, prompt);
  result.clear();
  set_colour(door, fg, bg);
  // The field is drawn and the cursor taken back with an ANSI code whatever
  // the caller's emulation.
  std::string field(static_cast<std::size_t>(maxlen > 0 ? maxlen : 0), ' ');
  field += "\x1b[";
  field += int_text(maxlen);
  field += 'D';
  show_text(door, field);
  for (;;) {
    const unsigned char key = static_cast<unsigned char>(wait_key(door)[0]);
    switch (key) {
      case 0:  // an extended local key, or a key of the caller's terminal
        break;
      case 13:
        set_colour(door, saved_fg, saved_bg);
        show_text(door, line_end);
        return;
      case 27:
        erase_left(door, static_cast<int>(result.size()));
        result.clear();
        break;
      case 8:
        if (!result.empty()) {
          result.pop_back();
          erase_left(door, 1);
        }
        break;
      default:
        if (static_cast<int>(result.size()) < maxlen) {
          const char echo = static_cast<char>(key);
          show_text(door, std::string_view(&echo, 1));
          result += echo;
        }
        break;
    }
  }
}

void erase_left(door_state& door, int n) {
  if (n <= 0) return;
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 3);
  for (int i = 0; i < n; ++i) text += "\b \b";
  show_text(door, text);
}

void purge_input(door_state& door) {
  if (door.mode != comm_mode::local) line_flush_input(door.line);
  // Typed-ahead keys go; a sysop's Alt key still waits for poll_call.
  console_poll_keys(door.console);
  auto sysop_keys = std::move(door.console.sysop_keys);
  console_flush_keys(door.console);
  door.console.sysop_keys = std::move(sysop_keys);
}

}  // namespace vel
