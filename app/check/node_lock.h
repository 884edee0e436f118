// The node lock IN-USE.TMP: one node at a time past the lists into the
// user database part of the check run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/frame/program.h"

namespace vel {

inline constexpr std::string_view node_lock_name = "IN-USE.TMP";
inline constexpr int max_node_lock_waits = 5;

enum class node_lock_result {
  taken,       // there was no lock: this node's lock file now exists
  taken_over,  // the lock named this node (or held no line): rewritten
  busy,        // another node holds it
};

// The lock file's contents for a node: its number without leading spaces,
// CR LF.
std::string node_lock_text(std::string_view node_number);

// Takes the lock at path for the node unless another node holds it. A new
// lock file appears whole or not at all, so two nodes can never both take
// it. found runs when a lock file exists, before it is read.
node_lock_result take_node_lock(const std::string& path, std::string_view node_number,
                                const std::function<void()>& found);

// The node lock step of the check run: takes the lock (and returns), or
// waits two seconds and restarts the run, and after the fifth wait ends
// the program.
void node_lock_step(program& p);

}  // namespace vel
