// The environment variables that choose the door's line and console.
#include "door/posix/environment.h"

#include <cstdlib>

namespace vel {

door_environment read_door_environment() {
  door_environment env;
  if (const char* line = std::getenv("VELMORAN_LINE")) {
    env.line_spec = line;
    env.line_spec_set = !env.line_spec.empty();
  }
  if (const char* console = std::getenv("VELMORAN_CONSOLE")) {
    env.console_spec = console;
    env.console_spec_set = !env.console_spec.empty();
  }
  return env;
}

}  // namespace vel
