// Reading a caller's escape sequences as single keys: one small function
// per state of the ECMA-48 reader. Nothing of a sequence is stored, so a
// sequence of any length costs nothing but its state.
#include "door/posix/terminal_keys.h"

namespace vel {

namespace {

using state = escape_reader::state;

constexpr std::uint8_t escape = 27;

bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7e; }
// Parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F).
bool is_parameter_or_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3f; }

void add(completed_keys& keys, int key) { keys.key[static_cast<std::size_t>(keys.count++)] = key; }

completed_keys on_ground(escape_reader& r, std::uint8_t b) {
  completed_keys keys;
  if (b == escape) {
    r.at = state::escape;
  } else {
    add(keys, b);
  }
  return keys;
}

// ESC and one more byte: '[' or 'O' begins a sequence; anything else was
// the ESC key by itself, followed by an ordinary key (never an Alt key: a
// caller has none).
completed_keys on_escape(escape_reader& r, std::uint8_t b) {
  if (b == '[') {
    r.at = state::control_sequence;
    return {};
  }
  if (b == 'O') {
    r.at = state::single_shift;
    return {};
  }
  r.at = state::ground;
  completed_keys keys;
  add(keys, escape);
  const completed_keys next = on_ground(r, b);
  for (int i = 0; i < next.count; ++i) add(keys, next.key[static_cast<std::size_t>(i)]);
  return keys;
}

completed_keys on_control_sequence(escape_reader& r, std::uint8_t b) {
  if (is_parameter_or_intermediate(b)) return {};
  if (is_final(b)) {
    r.at = state::ground;
    completed_keys keys;
    add(keys, terminal_key);
    return keys;
  }
  r.at = state::ground;  // not a sequence after all: it goes, the byte stays
  return on_ground(r, b);
}

completed_keys on_single_shift(escape_reader& r, std::uint8_t b) {
  r.at = state::ground;
  if (!is_final(b)) return on_ground(r, b);
  completed_keys keys;
  add(keys, terminal_key);
  return keys;
}

}  // namespace

completed_keys read_escape_byte(escape_reader& reader, std::uint8_t byte) {
  switch (reader.at) {
    case state::ground: return on_ground(reader, byte);
    case state::escape: return on_escape(reader, byte);
    case state::control_sequence: return on_control_sequence(reader, byte);
    case state::single_shift: return on_single_shift(reader, byte);
  }
  return {};
}

bool escape_pending(const escape_reader& reader) { return reader.at != state::ground; }

int settle_escape(escape_reader& reader) {
  const bool lone_escape = reader.at == state::escape;
  reader.at = state::ground;
  return lone_escape ? escape : -1;
}

}  // namespace vel
