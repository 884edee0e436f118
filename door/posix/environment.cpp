// The environment variables that choose the door's line, its character set
// and the console.
#include "door/posix/environment.h"

#include <cstdlib>

#include "door/errors.h"

namespace vel {

namespace {

// Folds A-Z by arithmetic, so the locale has no say and bytes above 127 pass unchanged.
std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// The folded copy is only compared; the error quotes the name as it was typed.
line_charset charset_named(const std::string& name) {
  const std::string n = lower_case(name);
  if (n.empty() || n == "cp437") return line_charset::cp437;
  if (n == "utf-8" || n == "utf8") return line_charset::utf8;
  throw run_time_error("VELMORAN_CHARSET: unknown character set \"" + name + "\" (use cp437 or utf-8)");
}

// The value is copied, since a later change to the environment may invalidate getenv()'s pointer.
// A variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

door_environment read_door_environment() {
  door_environment env;
  if (const auto line = environment_value("VELMORAN_LINE")) {
    env.line_spec = *line;
    // A variable set but empty counts as not set, the same as one that is absent.
    env.line_spec_set = !line->empty();
  }
  if (const auto console = environment_value("VELMORAN_CONSOLE")) {
    env.console_spec = *console;
    env.console_spec_set = !console->empty();
  }
  // Unset keeps the cp437 default; an unknown name throws from here, so the caller gets no
  // environment at all.
  if (const auto charset = environment_value("VELMORAN_CHARSET")) env.charset = charset_named(*charset);
  return env;
}

}  // namespace vel
