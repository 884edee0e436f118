// Chat mode (Alt-C): the sysop on the local keyboard and the caller on the
// line type into one shared line, echoed to both screens, with the word
// being typed carried to the next line at the 80th character.
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/posix/console.h"
#include "door/supervision.h"

namespace vel {

namespace {

constexpr std::size_t chat_width = 80;

enum class typist { none, sysop, caller };

// Appends an ordinary key to the chat line and echoes it, wrapping the word
// being typed onto a new line when the line is full.
void chat_character(door_state& door, std::string& line, char key) {
  line += key;
  if (line.size() < chat_width) {
    show_text(door, std::string_view(&key, 1));
    return;
  }
  const std::size_t blank = line.find_last_of(' ');
  if (blank == std::string::npos) {
    line.clear();
    show_text(door, std::string_view(&key, 1));
    return;
  }
  const int p = static_cast<int>(blank) + 1;  // 1-based position of the last blank
  erase_left(door, 79 - p);
  show_text(door, line_end);
  line = line.substr(static_cast<std::size_t>(p));
  show_text(door, line);
}

}  // namespace

void chat_mode(door_state& door) {
  door.in_chat = true;
  show_line(door, with_caller_clears(door, door.texts.chat_entered));
  local_show(door, door.texts.chat_hint);
  show_line(door, door.texts.chat_greeting);
  purge_input(door);
  std::string line;
  typist last = typist::none;
  for (;;) {
    poll_call(door);
    std::string key;
    typist from = typist::none;
    console_poll_keys(door.console);
    if (console_key_waiting(door.console)) {
      key = console_read_key(door.console);
      from = typist::sysop;
    } else {
      key = read_caller_key(door);
      if (!key.empty()) from = typist::caller;
    }
    if (from == typist::none || key.empty()) {
      // Nobody typed: wait for the next key, keeping the time field current
      // (the caller's time keeps running in chat).
      idle_wait(door);
      refresh_time_field(door);
      continue;
    }
    if (from != last) {
      show_text(door, from == typist::sysop ? door.texts.sysop_typing_colour : door.texts.caller_typing_colour);
      last = from;
    }
    if (key.size() > 1) continue;  // an extended local key, or a key of the caller's terminal
    const char k = key[0];
    if (k == 13) {
      line.clear();
      show_text(door, line_end);
    } else if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        erase_left(door, 1);
      }
    } else if (k == 27) {
      if (from == typist::sysop) break;
    } else {
      chat_character(door, line, k);
    }
  }
  show_line(door, door.texts.chat_ended);
  door.in_chat = false;
}

}  // namespace vel
