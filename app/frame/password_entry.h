// The password dialogue every password prompt shares (the lamer password,
// the new-user password, the lamer manager's add and remove passwords):
// the masked entry, the attempt count, the comparison, the log entries and
// the rule of max_password_attempts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/frame/program.h"
#include "app/frame/status_panel.h"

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
// Backspace (DEL too, as the line gives it) taking the last one back, keys
// past max_keys dropped. An extended local key and a key of the caller's
// terminal (an arrow, Delete) are ignored. Supervises the call throughout,
// the inactivity limit included.
masked_entry read_masked_entry(program& p, std::size_t max_keys);

// True when the attempts have reached max_password_attempts. Only a whole
// positive leading number is a limit: anything else allows unlimited
// attempts.
bool password_attempts_exhausted(long long attempts, std::string_view max_password_attempts);

// Where one password prompt differs from the others.
struct password_prompt {
  std::string_view wanted = {};  // compared with what was typed, both upper-cased
  std::size_t max_keys = 0;
  // Runs before every attempt: the prompt, the cursor, the colour.
  std::function<void()> before_attempt = nullptr;
  // A wrong attempt's mask is blanked with spaces from this cell in the
  // password colour (one cell for an empty answer); without a cell it is
  // erased with backspaces.
  std::optional<screen_spot> blank_from = std::nullopt;
  // "Maximum Attempts Exceeded!" goes into the log when the limit ends the
  // dialogue.
  bool log_limit = true;
};

// Asks until the right password is typed (true) or the attempts, counted
// on in `attempts`, reach max_password_attempts (false). Each wrong
// attempt logs "Incorrect Password: "; what was typed is never shown nor
// logged, and is wiped once compared.
bool password_dialogue(program& p, const password_prompt& prompt, int& attempts);

}  // namespace vel
