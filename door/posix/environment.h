// The environment variables that choose the door's line, its character set
// and the console.
#pragma once

#include <optional>
#include <string>

#include "door/posix/charset.h"

namespace vel {

struct door_environment {
  std::string line_spec;      // VELMORAN_LINE
  bool line_spec_set = false;
  std::string console_spec;   // VELMORAN_CONSOLE
  bool console_spec_set = false;
  line_charset charset = line_charset::cp437;  // VELMORAN_CHARSET
};

// Throws run_time_error for a VELMORAN_CHARSET the door does not know.
door_environment read_door_environment();
// "cp437" (or empty) and "utf-8" (or "utf8"), in any letter case.
line_charset charset_named(const std::string& name);
// The value of an environment variable; nullopt when it is unset.
std::optional<std::string> environment_value(const char* name);

}  // namespace vel
