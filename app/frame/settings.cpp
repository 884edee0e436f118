// Settings files (placeholder until the frame lands).
#include "app/frame/settings.h"

namespace vel {
settings_load_result load_settings(settings&) { return settings_load_result::settings_missing; }
std::vector<std::string> settings_file_lines(const settings&) { return std::vector<std::string>(27); }
void set_settings_from_lines(settings&, const std::vector<std::string>&) {}
void set_colours_from_lines(settings&, const std::vector<std::string>&) {}
const std::vector<std::string>& default_colour_lines() {
  static const std::vector<std::string> lines;
  return lines;
}
void write_default_colours() {}
}  // namespace vel
