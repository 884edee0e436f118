// The keys a caller's terminal sends as escape sequences (its cursor,
// editing and function keys: ECMA-48 control sequences ESC [ ... final and
// single shifts ESC O final), each read as one key that is no character,
// so that none of its bytes becomes text. Pure: fed a byte at a time, and
// told when nothing more came.
#pragma once

#include <array>
#include <cstdint>

namespace vel {

// What the reader gives besides bytes 0-255: one key of the caller's
// terminal that was sent as an escape sequence.
inline constexpr int terminal_key = 256;

struct escape_reader {
  enum class state : std::uint8_t { ground, escape, control_sequence, single_shift };
  state at = state::ground;
};

// The keys one byte completes: none (inside a sequence), one, or two (an
// ESC that nothing of a sequence followed, then the byte itself).
struct completed_keys {
  std::array<int, 2> key{};
  int count = 0;
};

// Feeds one byte of the caller's, after the telnet filter and before any
// character-set decoding. A sequence broken by a byte that cannot be part
// of it is dropped, and that byte is read afresh.
completed_keys read_escape_byte(escape_reader& reader, std::uint8_t byte);
// True while an ESC or an unfinished sequence waits for more.
bool escape_pending(const escape_reader& reader);
// Nothing more came: a lone ESC is the ESC key (27); an unfinished
// sequence is dropped (-1).
int settle_escape(escape_reader& reader);

}  // namespace vel
