// The masked key entry of the password dialogues.
#include "app/frame/password_entry.h"

namespace vel {

masked_entry read_masked_entry(program& p, std::size_t max_keys) {
  masked_entry entry;
  for (;;) {
    // The door's own wait for a key: the call is supervised throughout, and
    // a caller who types nothing meets the inactivity limit, as at every
    // other prompt.
    const std::string key = wait_key(p.door);
    if (key == "\r") return entry;
    if (key == "\b") {
      if (entry.keys == 0) continue;
      entry.text.pop_back();
      --entry.keys;
      erase_left(p.door, 1);
      continue;
    }
    if (entry.keys >= max_keys) continue;
    entry.text += key[0];
    ++entry.keys;
    show_text(p.door, p.cfg.password_mask_char);
  }
}

bool password_attempts_exhausted(long long attempts, std::string_view max_password_attempts) {
  const double limit = leading_number(max_password_attempts);
  if (limit < 1 || !leading_number_is_whole(max_password_attempts)) return false;
  return static_cast<double>(attempts) == limit;
}

}  // namespace vel
