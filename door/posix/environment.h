// The environment variables that choose the door's line and console.
#pragma once

#include <string>

namespace vel {

struct door_environment {
  std::string line_spec;      // VELMORAN_LINE
  bool line_spec_set = false;
  std::string console_spec;   // VELMORAN_CONSOLE
  bool console_spec_set = false;
};

door_environment read_door_environment();

}  // namespace vel
