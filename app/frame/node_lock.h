// The node lock IN-USE.TMP: one node at a time through the reads and
// writes of the user database and the report files.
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
  taken_over,  // no live process held the lock file: its holder had died
  busy,        // a live process holds it, whichever node it names
};

// The lock file's contents for a node: its number without leading spaces,
// CR LF.
std::string node_lock_text(std::string_view node_number);

// Takes the lock at path for the node into hold, unless a live process
// holds it, whichever node the file names. A holder keeps an flock() on the
// file for as long as it holds the lock, so a lock file that nobody holds
// is stale (its node was killed) and is taken over at once; of two nodes
// taking over one stale lock, one gets it and the other finds it busy. A
// new lock appears whole or not at all, and two nodes can never both hold
// it. found runs when a lock file that names a node exists.
node_lock_result take_node_lock(const std::string& path, std::string_view node_number, node_lock_hold& hold,
                                const std::function<void()>& found);

// How a new lock is put in place on a file system without hard links:
// created under its own name, flocked, then written. False when a lock file
// is there already (or another node took this one over in the moment
// before the flock).
bool create_node_lock_in_place(const std::string& path, std::string_view node_number, node_lock_hold& hold);

// Lets the lock go: the file is deleted only when its path still names the
// file this process holds and that file names the node; the flock goes with
// the descriptor. Does nothing when the lock is not held; never throws.
void release_node_lock(node_lock_hold& hold) noexcept;

// One try for the run's lock at IN-USE.TMP; "Checking IF Another Node Is
// Using Velmoran." goes into the log when a lock file is found. False when
// another node holds it.
bool take_run_node_lock(program& p);

// One of the five two-second waits for a busy lock, its number shown on the
// panel (" n/5"); false, without a wait, once the five are used up.
bool wait_for_node_lock(program& p, int& waits);

// Takes the lock again after a wait for the caller (the new-user password)
// or for the report of a failure that came without it: the same five
// two-second waits, without running the steps again; false after the
// fifth.
bool take_node_lock_again(program& p);

}  // namespace vel
