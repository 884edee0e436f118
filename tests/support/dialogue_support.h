// A dialogue with the real door driven as a caller would: a node made from
// the default settings with some lines changed, the door started in a
// mode, and keys sent each time an awaited text has arrived.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace vel::test {

struct dialogue_case {
  const char* name;
  std::string mode;
  std::vector<std::pair<int, std::string>> settings;  // lines changed, numbered from 1
  std::function<void(const temp_dir&)> files;
  std::vector<std::string> steps;  // text to wait for, then keys to send, in turn
  int status;                      // the door's exit status at the end
  std::function<void(const temp_dir&)> check;
};

// Writes the node into dir, starts the door (the program at that path) on
// it, LAMER mode past its title screen, and goes through the steps; a text
// that never arrives fails the test and leaves the door as it is.
std::unique_ptr<door_process> run_dialogue(const std::string& program, const temp_dir& dir, const dialogue_case& c);

}  // namespace vel::test
