// The local screen emulator: the caller's byte stream (ANSI.SYS control
// sequences, ANSI music, the AVATAR level 0+ commands and ^Y) interpreted
// into the caller window of the 80 x 25 cell grid, and the direct cell
// writes of the status rows.
#include "door/emulator.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel {
namespace {

constexpr std::uint8_t ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int max_parameters = 10;
// A digit arriving once the number has reached this ends the sequence.
constexpr int number_limit = 199;
// ^V ^Y patterns may hold further ^V ^Y commands; deeper ones than this are
// read and dropped, and one expansion feeds at most repeat_byte_limit bytes,
// enough for any pattern without nesting (255 bytes 255 times).
constexpr int max_repeat_depth = 4;
constexpr std::uint32_t repeat_byte_limit = 1u << 16;
static_assert(repeat_byte_limit >= 255 * 255);
// Commands 10 and 11 with n = 0 scroll the caller lines.
constexpr int caller_lines = 23;

constexpr std::uint8_t ctrl_v = 22, ctrl_y = 25, ctrl_n = 14, esc = 27;

// Bytes below 32 that do something in the normal state; every other byte
// (127 included) is written as a character.
constexpr std::uint32_t bit(int b) { return 1u << b; }
constexpr std::uint32_t special_bytes = bit(8) | bit(9) | bit(10) | bit(12) | bit(13) | bit(esc);
constexpr std::uint32_t avatar_bytes = bit(ctrl_v) | bit(ctrl_y);

std::uint32_t special_mask(const local_screen& s) { return special_bytes | (s.avatar_enabled ? avatar_bytes : 0u); }

bool ordinary(std::uint32_t mask, std::uint8_t b) { return b >= 32 || ((mask >> b) & 1u) == 0; }

std::size_t index_of(int row, int col) { return static_cast<std::size_t>((row - 1) * screen_columns + (col - 1)); }

void touch(local_screen& s) { ++s.generation; }

// The one place the cursor is put into the window.
void move_to(local_screen& s, int row, int col) {
  s.row = std::clamp(row, s.top, s.bottom);
  s.col = std::clamp(col, s.left, s.right);
  touch(s);
}

struct area {
  int top, left, bottom, right;
};

// Clips an area into the window; false when nothing of it is left.
bool clip(const local_screen& s, area& a) {
  a.top = std::max(a.top, s.top);
  a.left = std::max(a.left, s.left);
  a.bottom = std::min(a.bottom, s.bottom);
  a.right = std::min(a.right, s.right);
  return a.top <= a.bottom && a.left <= a.right;
}

// n cells from first on set to c; eight at a time where SSE2 is there.
void fill_cells(screen_cell* first, std::size_t n, screen_cell c) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cells = _mm_set1_epi16(static_cast<short>(c.ch | (c.attr << 8)));
  for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i), cells);
#endif
  std::fill(first + i, first + n, c);
}

void fill(local_screen& s, const area& a, screen_cell c) {
  for (int r = a.top; r <= a.bottom; ++r)
    fill_cells(&s.cells[index_of(r, a.left)], static_cast<std::size_t>(a.right - a.left + 1), c);
  touch(s);
}

// Copies rows of an area; full-width rows are one block.
void copy_rows(local_screen& s, int to_row, int from_row, int rows, const area& a) {
  const auto width = static_cast<std::size_t>(a.right - a.left + 1);
  if (width == screen_columns) {
    std::memmove(&s.cells[index_of(to_row, 1)], &s.cells[index_of(from_row, 1)],
                 static_cast<std::size_t>(rows) * width * sizeof(screen_cell));
    return;
  }
  const int step = to_row < from_row ? 1 : -1;
  const int first = step == 1 ? 0 : rows - 1;
  for (int i = first; i >= 0 && i < rows; i += step)
    std::memmove(&s.cells[index_of(to_row + i, a.left)], &s.cells[index_of(from_row + i, a.left)],
                 width * sizeof(screen_cell));
}

// Moves the lines of an area up (or down) by n, blank lines in attr coming
// in; n covering the whole area clears it.
void scroll(local_screen& s, const area& a, int n, bool up, std::uint8_t attr) {
  const int height = a.bottom - a.top + 1;
  if (n <= 0) return;
  if (n >= height) {
    fill(s, a, {' ', attr});
    return;
  }
  if (up) {
    copy_rows(s, a.top, a.top + n, height - n, a);
    fill(s, {a.bottom - n + 1, a.left, a.bottom, a.right}, {' ', attr});
  } else {
    copy_rows(s, a.top + n, a.top, height - n, a);
    fill(s, {a.top, a.left, a.top + n - 1, a.right}, {' ', attr});
  }
}

area window_of(const local_screen& s) { return {s.top, s.left, s.bottom, s.right}; }

void clear_window(local_screen& s) { fill(s, window_of(s), {' ', s.attribute}); }

void clear_to_line_end(local_screen& s) { fill(s, {s.row, s.col, s.row, s.right}, {' ', s.attribute}); }

void line_feed(local_screen& s) {
  if (s.row < s.bottom)
    ++s.row;
  else
    scroll(s, window_of(s), 1, true, s.attribute);
  touch(s);
}

void write_character(local_screen& s, std::uint8_t b) {
  auto* here = &s.cells[index_of(s.row, s.col)];
  if (s.insert_mode) std::memmove(here + 1, here, static_cast<std::size_t>(s.right - s.col) * sizeof(screen_cell));
  *here = {b, s.attribute};
  touch(s);
  if (++s.col > s.right) {
    s.col = s.left;
    line_feed(s);
  }
}

void delete_character(local_screen& s) {
  auto* here = &s.cells[index_of(s.row, s.col)];
  const auto moved = static_cast<std::size_t>(s.right - s.col);
  std::memmove(here, here + 1, moved * sizeof(screen_cell));
  here[moved] = {' ', s.attribute};
  touch(s);
}

void begin_sequence(local_screen& s) {
  s.state = parser_state::control_sequence;
  s.params.fill(1);
  s.param_count = 0;
  s.number = 0;
  s.digit_seen = false;
}

// A parameter is stored only when digits were seen since the last store.
void store_parameter(local_screen& s) {
  if (s.param_count < max_parameters && s.digit_seen) s.params[static_cast<std::size_t>(s.param_count++)] = s.number;
  s.number = 0;
  s.digit_seen = false;
}

// The first and second stored parameters (1 when not stored), 0 taken as 1.
int param(const local_screen& s, std::size_t i) {
  const int p = s.params[i];
  return p == 0 ? 1 : p;
}

std::uint8_t select_graphic_rendition(std::uint8_t attr, int p, bool monochrome) {
  const int a = attr;
  if (p == 0) return 7;
  if (p == 1) return static_cast<std::uint8_t>(a | 8);
  if (p == 5) return static_cast<std::uint8_t>(a | 128);
  if (p == 7) return static_cast<std::uint8_t>((a & 136) | ((a & 7) * 16) | ((a & 112) / 16));
  if (monochrome) return attr;
  if (p >= 30 && p <= 37) return static_cast<std::uint8_t>((a & 248) | ansi_to_pc[p - 30]);
  if (p >= 40 && p <= 47) return static_cast<std::uint8_t>((a & 143) | (ansi_to_pc[p - 40] * 16));
  return attr;
}

void set_graphic_rendition(local_screen& s) {
  if (s.param_count == 0) {
    s.attribute = 7;
    return;
  }
  for (int i = 0; i < s.param_count; ++i)
    s.attribute = select_graphic_rendition(s.attribute, s.params[static_cast<std::size_t>(i)], s.monochrome);
}

void normal_byte(local_screen& s, std::uint8_t b);

void escape_byte(local_screen& s, std::uint8_t b) {
  if (b == '[') {
    begin_sequence(s);
    return;
  }
  s.state = parser_state::normal;
  normal_byte(s, b);
}

// Runs a final byte of a control sequence; false when the byte is none.
bool sequence_final(local_screen& s, std::uint8_t b) {
  if (b == 'm') {  // a colour, the commonest sequence, ahead of the switch
    store_parameter(s);
    set_graphic_rendition(s);
    return true;
  }
  switch (b) {
    case 'H':
    case 'f':
      store_parameter(s);
      move_to(s, param(s, 0) + s.top - 1, param(s, 1) + s.left - 1);
      return true;
    case 'A': store_parameter(s); move_to(s, s.row - param(s, 0), s.col); return true;
    case 'B': store_parameter(s); move_to(s, s.row + param(s, 0), s.col); return true;
    case 'C': store_parameter(s); move_to(s, s.row, s.col + param(s, 0)); return true;
    case 'D': store_parameter(s); move_to(s, s.row, s.col - param(s, 0)); return true;
    case 's': s.saved_row = s.row; s.saved_col = s.col; return true;
    case 'u': move_to(s, s.saved_row, s.saved_col); return true;
    case 'J': clear_window(s); move_to(s, s.top, s.left); return true;
    case 'K': clear_to_line_end(s); return true;
    case 'n': return true;
    default: return false;
  }
}

// The byte that ends a control sequence: a final runs it, "M" starts ANSI
// music, and any other byte is shown as the normal state would show it.
void end_sequence(local_screen& s, std::uint8_t b) {
  if (b == 'M') {
    s.state = parser_state::music_introducer;
    return;
  }
  s.state = parser_state::normal;
  if (!sequence_final(s, b)) normal_byte(s, b);
}

// The bytes after ESC [: digits and ";" build the parameters, any other
// byte ends the sequence (a digit too, once the number has reached 199).
// Takes the bytes from p on while the sequence lasts; returns the first it
// did not take.
[[gnu::always_inline]] inline const std::uint8_t* sequence_bytes(local_screen& s, const std::uint8_t* p,
                                                               const std::uint8_t* end) {
  // Kept in registers while the parameters are read, stored once.
  int number = s.number;
  bool digit_seen = s.digit_seen;
  int count = s.param_count;
  for (; p != end; ++p) {
    const auto digit = static_cast<unsigned>(*p - '0');
    if (digit <= 9 && number < number_limit) {
      number = number * 10 + static_cast<int>(digit);
      digit_seen = true;
    } else if (*p == ';') {
      if (count < max_parameters && digit_seen) s.params[static_cast<std::size_t>(count++)] = number;
      number = 0;
      digit_seen = false;
    } else {
      break;
    }
  }
  s.number = number;
  s.digit_seen = digit_seen;
  s.param_count = count;
  if (p == end) return p;
  end_sequence(s, *p);
  return p + 1;
}

// ANSI music: ESC [ M F, then notes up to ^N. Nothing is shown.
void music_introducer_byte(local_screen& s, std::uint8_t b) {
  if (b == 'F') {
    s.state = parser_state::music_notes;
    return;
  }
  s.state = parser_state::normal;
  normal_byte(s, b);
}

void music_notes_byte(local_screen& s, std::uint8_t b) {
  if (b == ctrl_n) {
    s.state = parser_state::normal;
  } else if (b == esc) {
    s.state = parser_state::normal;
    normal_byte(s, b);
  }
}

// Data bytes of AVATAR commands 1-14; -1 for a byte that is no command.
constexpr std::int8_t avatar_data_counts[15] = {-1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4, 0};

int avatar_data_count(std::uint8_t command) {
  if (command < 15) return avatar_data_counts[command];
  return command == ctrl_y ? 1 : -1;  // the pattern length; the rest follows from it
}

void run_avatar(local_screen& s, const std::uint8_t* d);

void avatar_command_byte(local_screen& s, std::uint8_t b) {
  const int count = avatar_data_count(b);
  if (count < 0) {
    s.state = parser_state::normal;
    normal_byte(s, b);
    return;
  }
  s.avatar_command = b;
  s.avatar_collected = 0;
  s.avatar_expected = count;
  if (count > 0) {
    s.state = parser_state::avatar_data;
    return;
  }
  s.state = parser_state::normal;
  run_avatar(s, s.avatar_data.data());
}

void avatar_data_byte(local_screen& s, std::uint8_t b) {
  s.avatar_data[static_cast<std::size_t>(s.avatar_collected++)] = b;
  // ^V ^Y k: k pattern bytes and the count follow.
  if (s.avatar_command == ctrl_y && s.avatar_collected == 1) s.avatar_expected = 1 + b + 1;
  if (s.avatar_collected < s.avatar_expected) return;
  s.state = parser_state::normal;
  run_avatar(s, s.avatar_data.data());
}

// Feeds the pattern back count times; false once the byte budget is spent.
bool feed_pattern(local_screen& s, const std::uint8_t* pattern, int length, int count) {
  for (int n = 0; n < count; ++n)
    for (int i = 0; i < length; ++i) {
      if (s.repeat_budget == 0) return false;
      --s.repeat_budget;
      emulate(s, pattern[i]);
    }
  return true;
}

void repeat_pattern(local_screen& s, const std::uint8_t* d) {
  if (s.repeat_depth >= max_repeat_depth) return;
  const int length = d[0];
  const int count = d[length + 1];
  // Bytes of the pattern may start a nested command that reuses avatar_data.
  std::array<std::uint8_t, 255> pattern{};
  std::copy_n(d + 1, length, pattern.begin());
  const bool outermost = s.repeat_depth == 0;
  if (outermost) s.repeat_budget = repeat_byte_limit;
  ++s.repeat_depth;
  const bool whole = feed_pattern(s, pattern.data(), length, count);
  --s.repeat_depth;
  // A cut expansion may have stopped inside a command: the bytes after it
  // are read afresh.
  if (outermost && !whole) s.state = parser_state::normal;
}

// The area of commands 12 and 13: from the cursor n rows down, m columns right.
area area_from_cursor(const local_screen& s, int n, int m) { return {s.row, s.col, s.row + n, s.col + m}; }

area area_of_corners(const local_screen& s, const std::uint8_t* d) {
  area a{std::min(d[0], d[2]), std::min(d[1], d[3]), std::max(d[0], d[2]), std::max(d[1], d[3])};
  a.top = std::clamp(a.top, s.top, s.bottom);
  a.bottom = std::clamp(a.bottom, s.top, s.bottom);
  a.left = std::clamp(a.left, s.left, s.right);
  a.right = std::clamp(a.right, s.left, s.right);
  return a;
}

// Runs the AVATAR command in avatar_command on its data bytes d.
[[gnu::always_inline]] inline void run_avatar(local_screen& s, const std::uint8_t* d) {
  const std::uint8_t c = s.avatar_command;
  if (c == 9) {
    s.insert_mode = true;
    return;
  }
  if (c == ctrl_y) {
    repeat_pattern(s, d);
    return;
  }
  s.insert_mode = false;
  switch (c) {
    case 1: s.attribute = d[0]; break;
    case 2: s.attribute = static_cast<std::uint8_t>(s.attribute | 128); break;
    case 3: move_to(s, s.row - 1, s.col); break;
    case 4: move_to(s, s.row + 1, s.col); break;
    case 5: move_to(s, s.row, s.col - 1); break;
    case 6: move_to(s, s.row, s.col + 1); break;
    case 7: clear_to_line_end(s); break;
    case 8: move_to(s, d[0], d[1]); break;
    case 10:
    case 11: scroll(s, area_of_corners(s, d + 1), d[0] == 0 ? caller_lines : d[0], c == 10, s.attribute); break;
    case 12:
    case 13: {
      const bool blank = c == 12;
      area a = area_from_cursor(s, blank ? d[1] : d[2], blank ? d[2] : d[3]);
      if (clip(s, a)) fill(s, a, {blank ? std::uint8_t{' '} : d[1], d[0]});
      break;
    }
    case 14: delete_character(s); break;
    default: break;
  }
}

void repeat_char_byte(local_screen& s, std::uint8_t b) {
  s.avatar_data[static_cast<std::size_t>(s.avatar_collected++)] = b;
  if (s.avatar_collected < 2) return;
  s.state = parser_state::normal;
  for (int n = 0; n < b; ++n) write_character(s, s.avatar_data[0]);
}

// The control bytes of the normal state other than ESC and ^V.
void normal_control(local_screen& s, std::uint8_t b) {
  switch (b) {
    case ctrl_y:
      s.state = parser_state::repeat_char;
      s.avatar_collected = 0;
      return;
    case 12:
      s.attribute = 3;
      clear_window(s);
      move_to(s, s.top, s.left);
      return;
    case 13: move_to(s, s.row, s.left); return;
    case 10: line_feed(s); return;
    case 8:
      if (s.col > s.left) {
        --s.col;
        s.cells[index_of(s.row, s.col)] = {' ', s.attribute};
        touch(s);
      }
      return;
    case 9: move_to(s, s.row, std::min(s.col / 8 * 8 + 8, s.right)); return;
    default: write_character(s, b); return;
  }
}

// The normal state's byte: inline in the parser, and out of line
// (normal_byte) where another state hands a byte back.
[[gnu::always_inline]] inline void take_normal_byte(local_screen& s, std::uint8_t b) {
  if (ordinary(special_mask(s), b)) {
    write_character(s, b);
  } else if (b == esc) {
    s.state = parser_state::after_escape;
  } else if (b == ctrl_v) {  // special only while AVATAR is on
    s.state = parser_state::avatar_command;
    s.avatar_collected = 0;
  } else {
    normal_control(s, b);
  }
}

[[gnu::noinline]] void normal_byte(local_screen& s, std::uint8_t b) { take_normal_byte(s, b); }

// Writes the ordinary characters at p into their cells while they stay left
// of the right edge, the way normal_byte would one by one, and returns the
// first byte it left for the parser: a control byte, the character that
// reaches the edge (it wraps), or any byte in insert mode.
const std::uint8_t* copy_printable_run(local_screen& s, const std::uint8_t* p, const std::uint8_t* end) {
  if (s.insert_mode) return p;
  const std::uint32_t mask = special_mask(s);
  const std::uint8_t attr = s.attribute;
  const std::size_t room = s.col < s.right ? static_cast<std::size_t>(s.right - s.col) : 0;
  const std::size_t n = std::min(room, static_cast<std::size_t>(end - p));
  screen_cell* const first = &s.cells[index_of(s.row, s.col)];
  std::size_t run = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time while none is a control byte: each byte
  // paired with the attribute makes its cell.
  static_assert(sizeof(screen_cell) == 2);
  const __m128i lowest_printable = _mm_set1_epi8(32);
  const __m128i attributes = _mm_set1_epi8(static_cast<char>(attr));
  while (run + 16 <= n) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    const __m128i printable = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lowest_printable), bytes);
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(printable));
    auto* const cells = reinterpret_cast<__m128i*>(first + run);
    if (bits == 0xffff) {
      _mm_storeu_si128(cells, _mm_unpacklo_epi8(bytes, attributes));
      _mm_storeu_si128(cells + 1, _mm_unpackhi_epi8(bytes, attributes));
      run += 16;
      continue;
    }
    // The characters before the first control byte go into their cells;
    // the cells after them keep what they hold.
    const int before = __builtin_ctz(~bits);
    if (before > 0) {
      const __m128i taken = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                           _mm_set1_epi8(static_cast<char>(before)));
      const __m128i taken_low = _mm_unpacklo_epi8(taken, taken), taken_high = _mm_unpackhi_epi8(taken, taken);
      const __m128i old_low = _mm_loadu_si128(cells), old_high = _mm_loadu_si128(cells + 1);
      _mm_storeu_si128(cells, _mm_or_si128(_mm_and_si128(taken_low, _mm_unpacklo_epi8(bytes, attributes)),
                                           _mm_andnot_si128(taken_low, old_low)));
      _mm_storeu_si128(cells + 1, _mm_or_si128(_mm_and_si128(taken_high, _mm_unpackhi_epi8(bytes, attributes)),
                                               _mm_andnot_si128(taken_high, old_high)));
      run += static_cast<std::size_t>(before);
    }
    break;  // the control byte is judged below
  }
#endif
  for (; run < n && ordinary(mask, p[run]); ++run) first[run] = {p[run], attr};
  if (run > 0) {
    s.col += static_cast<int>(run);
    touch(s);
  }
  return p + run;
}

// The parser. A state's function takes the bytes from p on that belong to
// the state and returns the first it did not take; where the state it moves
// to is known, it goes on with that state's function, so that an escape
// sequence or an AVATAR command is read in one call. They are inlined into
// the driver: a call for each byte of a sequence costs more than its work.
template <void (*take)(local_screen&, std::uint8_t)>
const std::uint8_t* one_byte(local_screen& s, const std::uint8_t* p, const std::uint8_t*) {
  take(s, *p);
  return p + 1;
}

[[gnu::always_inline]] inline const std::uint8_t* avatar_data_bytes(local_screen& s, const std::uint8_t* p,
                                                                  const std::uint8_t* end) {
  while (p != end && s.state == parser_state::avatar_data) avatar_data_byte(s, *p++);
  return p;
}

[[gnu::always_inline]] inline const std::uint8_t* avatar_command_bytes(local_screen& s, const std::uint8_t* p,
                                                                     const std::uint8_t* end) {
  if (p == end) return p;
  avatar_command_byte(s, *p++);
  return s.state == parser_state::avatar_data ? avatar_data_bytes(s, p, end) : p;
}

[[gnu::always_inline]] inline const std::uint8_t* escape_bytes(local_screen& s, const std::uint8_t* p,
                                                             const std::uint8_t* end) {
  if (p == end) return p;
  escape_byte(s, *p++);
  return s.state == parser_state::control_sequence ? sequence_bytes(s, p, end) : p;
}

[[gnu::always_inline]] inline const std::uint8_t* normal_bytes(local_screen& s, const std::uint8_t* p,
                                                             const std::uint8_t* end) {
  take_normal_byte(s, *p++);
  if (s.state == parser_state::after_escape) return escape_bytes(s, p, end);
  if (s.state == parser_state::avatar_command) return avatar_command_bytes(s, p, end);
  return p;
}

// Hands the bytes from p on to the function of the state they find.
[[gnu::always_inline]] inline const std::uint8_t* step(local_screen& s, const std::uint8_t* p,
                                                     const std::uint8_t* end) {
  switch (s.state) {
    case parser_state::normal: return normal_bytes(s, p, end);
    case parser_state::after_escape: return escape_bytes(s, p, end);
    case parser_state::control_sequence: return sequence_bytes(s, p, end);
    case parser_state::music_introducer: return one_byte<music_introducer_byte>(s, p, end);
    case parser_state::music_notes: return one_byte<music_notes_byte>(s, p, end);
    case parser_state::avatar_command: return avatar_command_bytes(s, p, end);
    case parser_state::avatar_data: return avatar_data_bytes(s, p, end);
    case parser_state::repeat_char: return one_byte<repeat_char_byte>(s, p, end);
  }
  return p + 1;
}

}  // namespace

screen_cell& cell_at(local_screen& screen, int row, int col) { return screen.cells[index_of(row, col)]; }
const screen_cell& cell_at(const local_screen& screen, int row, int col) { return screen.cells[index_of(row, col)]; }

void reset_emulator(local_screen& screen) {
  local_screen fresh;
  fresh.cells = screen.cells;
  fresh.avatar_enabled = screen.avatar_enabled;
  fresh.monochrome = screen.monochrome;
  fresh.generation = screen.generation + 1;
  screen = fresh;
}

void emulate(local_screen& screen, std::uint8_t byte) { step(screen, &byte, &byte + 1); }

void emulate_text(local_screen& screen, std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = p + text.size();
  // Runs of characters are copied into the cells; every other byte goes to
  // the parser, as emulate would feed it.
  while (p != end) {
    if (screen.state == parser_state::normal) p = copy_printable_run(screen, p, end);
    if (p != end) p = step(screen, p, end);
  }
}

void write_cells(local_screen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > screen_rows) return;
  for (char c : text) {
    if (col > screen_columns) break;
    if (col >= 1) screen.cells[index_of(row, col)] = {static_cast<std::uint8_t>(c), attr};
    ++col;
  }
  touch(screen);
}

void clear_row(local_screen& screen, int row, std::uint8_t attr) {
  if (row < 1 || row > screen_rows) return;
  auto* first = &screen.cells[index_of(row, 1)];
  std::fill(first, first + screen_columns, screen_cell{' ', attr});
  touch(screen);
}

void clear_whole_screen(local_screen& screen) {
  screen.cells.fill(screen_cell{});
  touch(screen);
}

}  // namespace vel
