// The password dialogue and its masked key entry.
#include "app/frame/password_entry.h"

#include "app/frame/activity_log.h"
#include "app/frame/status_panel.h"

namespace vel {

masked_entry read_masked_entry(program& p, std::size_t max_keys) {
  const masked_keys masked(p.door);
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
    // An extended local key or a key of the caller's terminal (an arrow,
    // Delete) is no character of a password.
    if (key.size() > 1) continue;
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

bool password_dialogue(program& p, const password_prompt& prompt, int& attempts) {
  const std::string wanted = upper_case(prompt.wanted);
  for (;;) {
    if (prompt.before_attempt) prompt.before_attempt();
    masked_entry entry = read_masked_entry(p, prompt.max_keys);
    ++attempts;
    // An empty answer still takes back one cell.
    const std::size_t cells = entry.keys == 0 ? 1 : entry.keys;
    const bool correct = upper_case(entry.text) == wanted;
    entry.clear();
    if (correct) return true;
    write_log_entry(p, "Incorrect Password: ");
    if (password_attempts_exhausted(attempts, p.cfg.max_password_attempts)) {
      if (prompt.log_limit) write_log_entry(p, "Maximum Attempts Exceeded!");
      return false;
    }
    if (prompt.blank_from)
      show_panel_cell(p, *prompt.blank_from, p.cfg.password_colour, std::string(cells, ' '), false);
    else
      erase_left(p.door, static_cast<int>(cells));
  }
}

}  // namespace vel
