// Local console (placeholder until the platform lands: always headless).
#include "door/posix/console.h"

namespace vel {
local_console open_console(const std::string&, bool, bool) { return {}; }
void close_console(local_console&) {}
void console_poll_keys(local_console&) {}
bool console_key_waiting(local_console& c) { return !c.keys.empty(); }
std::string console_read_key(local_console& c) {
  if (c.keys.empty()) return {};
  auto k = c.keys.front();
  c.keys.pop_front();
  return k;
}
bool console_sysop_key_waiting(local_console& c) { return !c.sysop_keys.empty(); }
int console_read_sysop_key(local_console& c) {
  if (c.sysop_keys.empty()) return 0;
  int k = c.sysop_keys.front();
  c.sysop_keys.pop_front();
  return k;
}
void console_flush_keys(local_console& c) {
  c.keys.clear();
  c.sysop_keys.clear();
}
void console_draw(local_console&, const local_screen&, bool) {}
void console_suspend(local_console&) {}
void console_resume(local_console&) {}
int console_poll_fd(const local_console& c) { return c.present ? c.in_fd : -1; }
char32_t cp437_to_unicode(std::uint8_t byte) { return byte; }
int unicode_to_cp437(char32_t cp) { return cp < 128 ? static_cast<int>(cp) : -1; }
}  // namespace vel
