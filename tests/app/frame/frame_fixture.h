// Frame tests run in a fresh node directory as the current directory, since
// the program finds its files there; an in-process program sits on the
// door rig (caller on a socket pair, a clock that each idle wait moves on).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/frame/program.h"
#include "door/door_rig.h"
#include "support/test_support.h"

namespace vel::test {

struct in_node_dir {
  temp_dir dir;
  std::string previous;
  in_node_dir() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) != nullptr) previous = buffer;
    if (::chdir(dir.path.c_str()) != 0) throw std::runtime_error("chdir");
  }
  ~in_node_dir() {
    if (!previous.empty() && ::chdir(previous.c_str()) != 0) {
    }
  }
};

// A program on the rig, its settings from the default files.
struct program_rig {
  door_rig rig{1};
  program p{rig.door};
  program_rig() {
    set_settings_from_lines(p.cfg, default_settings_lines());
    set_colours_from_lines(p.cfg, default_colour_file_lines());
    p.values.today_text = "05-03-2024";
    p.values.node_stem = "VEL00001";
    p.caller.node_number = "1";
  }
  // Runs a way out that never returns; true when it ended the door.
  template <typename F>
  bool ends_door(F&& f) {
    try {
      f();
    } catch (const door_ended&) {
      return true;
    }
    return false;
  }
};

}  // namespace vel::test
