// A dialogue with the real door driven as a caller would.
#include "support/dialogue_support.h"

#include <gtest/gtest.h>

namespace vel::test {

// Prepares a node, starts the door on it and plays the steps in pairs, a text to await and the
// keys to answer it with. The settings and files are written before the process starts, so it
// finds them in place.
std::unique_ptr<door_process> run_dialogue(const std::string& program, const temp_dir& dir, const dialogue_case& c) {
  auto lines = default_settings_lines();
  // Settings lines count from 1, the vector from 0.
  for (const auto& [line, value] : c.settings) lines[static_cast<std::size_t>(line - 1)] = value;
  write_check_node(dir, {}, lines);
  c.files(dir);
  run_options options;
  options.mode = c.mode;
  options.args = {dir.file("DOOR.SYS")};
  auto door = std::make_unique<door_process>(program, dir, options);
  if (c.mode == "LAMER") {
    if (!door->wait_for("TITLE SCREEN")) {
      ADD_FAILURE() << "never saw the title screen\n" << door->output();
      return door;
    }
    door->send(" ");
  }
  // A last step without a partner is not played.
  for (std::size_t i = 0; i + 1 < c.steps.size(); i += 2) {
    if (!door->wait_for(c.steps[i])) {
      ADD_FAILURE() << "never saw " << c.steps[i] << "\n" << door->output();
      return door;
    }
    door->send(c.steps[i + 1]);
  }
  return door;
}

}  // namespace vel::test
