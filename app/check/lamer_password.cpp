// The lamer password dialogue at the prompt line (row 11).
#include "app/check/lamer_password.h"

#include <array>

#include "app/check/activity_log.h"
#include "app/check/status_panel.h"
#include "app/frame/frame_services.h"

namespace vel {

namespace {

constexpr std::size_t max_typed = 20;

// The typed password in a fixed buffer: keys beyond the 20th are dropped.
struct typed_password {
  std::array<char, max_typed> bytes{};
  std::size_t count = 0;

  std::string_view text() const { return {bytes.data(), count}; }
  void clear() {
    bytes.fill('\0');
    count = 0;
  }
};

void show_prompt(program& p) { show_panel_cell(p, 11, 2, p.cfg.prompt_colour, "Enter Password: ", false); }

// Reads keys until Enter, echoing one mask character per accepted key.
void read_password(program& p, typed_password& typed) {
  for (;;) {
    poll_call(p.door);
    const std::string key = read_key(p.door);
    if (key.empty()) {
      idle_wait(p.door);
      continue;
    }
    const char c = key[0];
    if (c == '\0') continue;  // a local function or cursor key
    if (c == '\r') return;
    if (c == '\b') {
      if (typed.count == 0) continue;
      --typed.count;
      typed.bytes[typed.count] = '\0';
      erase_left(p.door, 1);
      continue;
    }
    if (typed.count >= max_typed) continue;
    typed.bytes[typed.count++] = c;
    use_panel_colour(p, p.cfg.password_colour);
    show_text(p.door, p.cfg.password_mask_char);
  }
}

}  // namespace

bool password_attempts_exhausted(int attempts, std::string_view max_password_attempts) {
  const double limit = leading_number(max_password_attempts);
  if (limit < 1 || !leading_number_is_whole(max_password_attempts)) return false;
  return static_cast<double>(attempts) == limit;
}

void lamer_password_dialogue(program& p) {
  typed_password typed;
  int attempts = 0;
  for (;;) {
    show_prompt(p);
    read_password(p, typed);
    ++attempts;
    // An empty answer still blanks one cell.
    const std::size_t cells = typed.count == 0 ? 1 : typed.count;
    if (upper_case(typed.text()) == upper_case(p.cfg.lamer_password)) {
      typed.clear();
      p.run.lamer_pass = true;
      return;
    }
    write_log_entry(p, "Incorrect Password: ");
    typed.clear();
    if (password_attempts_exhausted(attempts, p.cfg.max_password_attempts)) {
      write_log_entry(p, "Maximum Attempts Exceeded!");
      p.run.disconnect = true;
      exit_path(p);
    }
    show_panel_cell(p, 11, 18, p.cfg.password_colour, std::string(cells, ' '), false);
  }
}

}  // namespace vel
