// The pieces of LAMER mode shared between its files: the menu's attempt
// counter, the key waits, the listing, the help screen, adding and removing.
#pragma once

#include <string>

#include "app/frame/program.h"

namespace vel {

// Per-run values of the manager.
struct lamer_session {
  int attempts = 0;  // password attempts since the menu was last shown
};

// Reads keys until one arrives (blocking between them), upper-cases it,
// then one pass of call supervision.
std::string wait_for_any_key(program& p);

// Each returns to the menu, which its caller then shows.
void show_lamer_listing(program& p);
void show_lamer_help(program& p);
void add_a_lamer(program& p, lamer_session& session);
void remove_a_lamer(program& p, lamer_session& session);

}  // namespace vel
