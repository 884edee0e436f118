// Caller input: keys from the local keyboard and the caller's line merged
// into one stream, the wait for a key, the edit field.
#pragma once

#include <string>
#include <string_view>

#include "door/door_state.h"

namespace vel {

// A key of the caller's terminal that is no character (a cursor, editing
// or function key, which it sends as an escape sequence): byte 0 and 0,
// taken as an extended local key is, never as text and never as a sysop
// key.
inline constexpr std::string_view caller_terminal_key{"\0\0", 2};

// A waiting key or "" at once; a local key wins over the caller's.
std::string read_key(door_state& door);
// The caller's next key or "" at once: one byte (DEL comes as Backspace,
// 8), or caller_terminal_key.
std::string read_caller_key(door_state& door);
// The next key, never ""; supervises the call while it waits.
std::string wait_key(door_state& door);
// Edit field at the cursor: prompt, then maxlen blanks in fg/bg and the
// cursor moved back; editing at the end only; Enter ends it.
void input_field(door_state& door, std::string_view prompt, std::string& result, int fg, int bg, int maxlen);
// BS blank BS, n times, on both screens.
void erase_left(door_state& door, int n);
// Throws away typed-ahead caller bytes and pending local keys.
void purge_input(door_state& door);

// While one lives, a password is being typed: every key read, whatever it
// is, reaches the trace only as "*", from the console and the line alike.
class masked_keys {
 public:
  explicit masked_keys(door_state& door) : door_(door), before_(door.keys_masked) { door.keys_masked = true; }
  ~masked_keys() { door_.keys_masked = before_; }
  masked_keys(const masked_keys&) = delete;
  masked_keys& operator=(const masked_keys&) = delete;

 private:
  door_state& door_;
  bool before_;
};

}  // namespace vel
