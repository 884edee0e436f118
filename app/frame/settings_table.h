// The table of the settings files: one row per line of VELMORAN.CFG (its
// setting, name, fresh value and the question that fills it) and one per
// word or colour pair of COLOURS.CFG. The loader, the configuration
// dialogue, the default COLOURS.CFG and the set-up check all read it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/frame/settings.h"

namespace vel {

// When the configuration dialogue replaces an answer by the line's fresh
// value.
enum class default_rule {
  when_empty,         // only the empty answer (Enter alone)
  when_blank,         // the empty answer or exactly one space
  none,               // the answer stays, empty or not
  when_blank_or_zero, // blank, or an answer whose number is 0
  when_blank_then_at_least_one,  // blank gives the default; a number below 1 gives "1"
};

struct settings_line {
  int line = 0;                           // of VELMORAN.CFG, 1-27
  std::string settings::* field = nullptr;
  std::string_view name{};                // as the sysop's guide and the set-up check name it
  // What the dialogue writes on a fresh node when Enter is all it gets (a
  // password it asks gets the build's default password instead).
  std::string_view fresh_value{};
  bool is_password = false;               // never shown by the dialogue
  bool yes_no = false;                    // "Y" or "N"
  bool upper_cased_on_load = false;       // held in upper case in memory
  bool upper_cased = false;               // written in upper case by the dialogue

  // The question that fills the line, when the dialogue asks it.
  int question = 0;                       // its place in the dialogue, 1-21; 0: never asked
  std::string_view shown_before{};        // a line shown before the prompt, or empty
  std::string_view prompt{};              // the prefix question's is built from the local prefix
  int max_chars = 0;
  default_rule rule = default_rule::none;
  // The text in the prompt that names what Enter gives ("ENTER=6", "Y/n"),
  // or empty when it names none.
  std::string_view shown_default{};
};

// VELMORAN.CFG's lines, in line order.
const std::array<settings_line, settings_line_count>& settings_lines();

// The row of a setting of VELMORAN.CFG.
const settings_line& settings_line_of(std::string settings::* field);

// COLOURS.CFG lines 1 and 2: the words shown for a passed and a failed check.
struct colour_word_line {
  int line = 0;
  std::string settings::* field = nullptr;
  std::string_view fresh_value{};         // in the default COLOURS.CFG
};

// A pair of COLOURS.CFG lines: a foreground and a background PC colour.
struct colour_pair_line {
  int line = 0;                           // the foreground's; the background's is the next
  // Null for the spare pairs of lines 29-42, kept as numbers in
  // spare_colours_29_42.
  colour_pair settings::* field = nullptr;
  colour_pair fresh_value{};              // in the default COLOURS.CFG
  bool spare = false;                     // the door colours nothing with it
};

inline constexpr int colour_word_count = 2;
inline constexpr int colour_pair_count = 20;
static_assert(colour_word_count + 2 * colour_pair_count == colours_line_count);

// COLOURS.CFG's words and pairs, in line order.
const std::array<colour_word_line, colour_word_count>& colour_word_lines();
const std::array<colour_pair_line, colour_pair_count>& colour_pair_lines();

}  // namespace vel
