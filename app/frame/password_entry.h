// The masked key entry that every password dialogue shares (the lamer
// password, the new-user password, the lamer manager's add and remove
// passwords), and the rule of max_password_attempts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

struct masked_entry {
  std::string text;
  std::size_t keys = 0;
  // Overwrites what was typed before it is dropped.
  void clear() {
    text.assign(text.size(), '\0');
    text.clear();
    keys = 0;
  }
};

// One attempt: keys up to Enter, each accepted key shown as
// password_mask_char in the colour in effect (never the key itself),
// Backspace taking the last one back, keys past max_keys dropped. An
// extended local key counts as one key. Supervises the call throughout,
// the inactivity limit included.
masked_entry read_masked_entry(program& p, std::size_t max_keys);

// True when the attempts have reached max_password_attempts. Only a whole
// positive leading number is a limit: anything else allows unlimited
// attempts.
bool password_attempts_exhausted(long long attempts, std::string_view max_password_attempts);

}  // namespace vel
