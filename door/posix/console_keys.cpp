// The sysop keyboard's byte stream -> door keys (one byte, or byte 0 and the
// PC scan code) and sysop keys (minus the PC scan code of an Alt key).
#include "door/posix/console_keys.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "door/posix/charset.h"

namespace vel {

namespace {

constexpr char escape = 27;
// Counted from the ESC. A final byte in sixteenth place is still accepted; without one by then the
// sequence is given up.
constexpr std::size_t longest_sequence = 16;

// Scan codes of the PC keyboard's extended keys.
constexpr int key_f1 = 59, key_f2 = 60, key_f3 = 61, key_f4 = 62, key_f5 = 63, key_f6 = 64, key_f7 = 65, key_f8 = 66,
              key_f9 = 67, key_f10 = 68, key_f11 = 133, key_f12 = 134, key_home = 71, key_up = 72, key_page_up = 73,
              key_left = 75, key_right = 77, key_end = 79, key_down = 80, key_page_down = 81, key_insert = 82,
              key_delete = 83;

struct final_key {
  char final;
  int scan;
};
// ESC [ x and ESC O x with a letter final (parameters such as ;5 for
// modifiers are ignored).
constexpr std::array<final_key, 10> letter_finals = {{{'A', key_up},
                                                       {'B', key_down},
                                                       {'C', key_right},
                                                       {'D', key_left},
                                                       {'H', key_home},
                                                       {'F', key_end},
                                                       {'P', key_f1},
                                                       {'Q', key_f2},
                                                       {'R', key_f3},
                                                       {'S', key_f4}}};

struct number_key {
  int number;
  int scan;
};
// ESC [ n ~ (VT220 style).
constexpr std::array<number_key, 20> tilde_numbers = {{{1, key_home},     {2, key_insert},  {3, key_delete},
                                                        {4, key_end},      {5, key_page_up}, {6, key_page_down},
                                                        {7, key_home},     {8, key_end},     {11, key_f1},
                                                        {12, key_f2},      {13, key_f3},     {14, key_f4},
                                                        {15, key_f5},      {17, key_f6},     {18, key_f7},
                                                        {19, key_f8},      {20, key_f9},     {21, key_f10},
                                                        {23, key_f11},     {24, key_f12}}};

// ESC [ [ x: the Linux console's F1-F5.
constexpr std::string_view linux_console_finals = "ABCDE";

struct alt_key {
  char key;
  int scan;
};
// Letters appear in lower case only; alt_scan_code folds capitals before it searches here.
constexpr std::array<alt_key, 38> alt_keys = {{
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22}, {'i', 23},  {'o', 24},  {'p', 25},
    {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37},  {'l', 38},  {'z', 44},
    {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50}, {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123},
    {'5', 124}, {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
}};

// unfinished means that the bytes ran out before the key was complete; it consumes nothing, so the
// caller must wait or settle it.
enum class outcome : std::uint8_t { key, sysop_key, dropped, unfinished };

// One decoding step. length counts the bytes used from the front of the input, any leading ESC
// included, and is at least 1 for every outcome but unfinished.
struct decoded {
  outcome what = outcome::dropped;
  std::size_t length = 0;
  std::string key;
  int sysop = 0;
};

// The braces build a two-character string, so the leading zero byte is kept: F1 becomes the bytes
// 0 and 59.
decoded extended(int scan, std::size_t length) { return {outcome::key, length, std::string{'\0', static_cast<char>(scan)}, 0}; }
decoded dropped(std::size_t length) { return {outcome::dropped, length, {}, 0}; }
decoded unfinished() { return {outcome::unfinished, 0, {}, 0}; }

// 0 stands for an unknown final; no table entry has that scan code.
int letter_scan(char final) {
  for (const auto& k : letter_finals)
    if (k.final == final) return k.scan;
  return 0;
}

int tilde_scan(int number) {
  for (const auto& k : tilde_numbers)
    if (k.number == number) return k.scan;
  return 0;
}

// An overlong sequence is dropped through its final byte, so none of its
// parameter bytes turn into keys.
std::size_t end_of_overlong(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7e) return i + 1;
    // A control or non-ASCII byte ends the sequence without being consumed, so an ESC found here
    // starts the next key.
    if (c < 0x20 || c > 0x7e) return i;
  }
  return s.size();
}

// ESC [ parameters intermediates final.
decoded control_sequence(std::string_view s) {
  if (s.size() < 3) return unfinished();
  // Tested before the loop because the second '[' lies in the range of final bytes: the loop would
  // stop there and leave the letter behind as a typed key.
  if (s[2] == '[') {  // Linux console function keys
    if (s.size() < 4) return unfinished();
    std::size_t at = linux_console_finals.find(s[3]);
    // The scan codes of F1 to F5 are consecutive, so the position is the offset: 'C' is at 2, and
    // 59 + 2 = 61 is F3.
    return at == std::string_view::npos ? dropped(4) : extended(key_f1 + static_cast<int>(at), 4);
  }
  // Only the first parameter selects a key. In ESC [ 1 5 ; 5 ~ the digits build 15, the semicolon
  // ends the number, the second 5 is skipped, and 15 gives F5 with a length of 7.
  int first_number = 0;
  bool in_first = true;
  for (std::size_t i = 2; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7e) {
      int scan = c == '~' ? tilde_scan(first_number) : letter_scan(static_cast<char>(c));
      // An unknown sequence is consumed whole, final byte included, so that its bytes are not read
      // as typing.
      return scan ? extended(scan, i + 1) : dropped(i + 1);
    }
    if (c < 0x20 || c > 0x7e) return dropped(i);  // not a sequence after all
    // The limit stops a long run of digits from overflowing: 999 may still take one digit, so the
    // number stays below 10000.
    if (c >= '0' && c <= '9' && in_first && first_number < 1000) first_number = first_number * 10 + (c - '0');
    else in_first = false;
    if (i + 1 >= longest_sequence) return dropped(end_of_overlong(s, i + 1));
  }
  return unfinished();
}

// ESC O final (SS3: keypad and F1-F4 in application mode).
decoded single_shift(std::string_view s) {
  if (s.size() < 3) return unfinished();
  int scan = letter_scan(s[2]);
  return scan ? extended(scan, 3) : dropped(3);
}

// Alt-x gives -45. A key without an Alt scan code keeps its own positive code, so Alt-/ gives 47.
decoded alt_of(unsigned char key, std::size_t length) {
  int scan = alt_scan_code(key);
  return {outcome::sysop_key, length, {}, scan ? -scan : key};
}

// 0 marks a byte that cannot start a character: a continuation byte, C0 and C1 (which would only
// begin overlong forms), or anything above F4.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// A typed UTF-8 character as its code page 437 byte, or dropped. Returns
// the byte in `key` (-1 when it has none).
decoded utf8_character(std::string_view s, std::size_t start) {
  unsigned char lead = static_cast<unsigned char>(s[start]);
  std::size_t length = utf8_length(lead);
  if (length == 0) return dropped(start + 1);
  if (s.size() - start < length) return unfinished();
  // The shift leaves the payload bits of the lead byte: 5, 4 or 3 bits for lengths 2, 3 and 4. For
  // C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t cp = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(s[start + i]);
    // The byte that breaks the character is not consumed; it is decoded afresh as the start of the
    // next key.
    if ((c & 0xc0) != 0x80) return dropped(start + i);
    cp = (cp << 6) | (c & 0x3f);
  }
  int byte = unicode_to_cp437(cp);
  if (byte <= 0) return dropped(start + length);
  return {outcome::key, start + length, std::string(1, static_cast<char>(byte)), 0};
}

// A key as the PC keyboard gives it: Backspace is 8 there, where most
// terminals send 127.
std::string ordinary_key(unsigned char c) { return std::string(1, static_cast<char>(c == 127 ? 8 : c)); }

decoded after_escape(std::string_view s) {
  if (s.size() < 2) return unfinished();
  unsigned char next = static_cast<unsigned char>(s[1]);
  if (next == '[') return control_sequence(s);
  if (next == 'O') return single_shift(s);
  // Only the first ESC is used up, since the second may open a sequence of its own: ESC ESC [ A
  // gives Escape, then Up.
  if (next == static_cast<unsigned char>(escape)) return {outcome::key, 1, std::string(1, escape), 0};
  if (next >= 0x80) {
    // Decoding starts behind the ESC, but the length returned still counts it, so it can be passed
    // on as it is.
    decoded typed = utf8_character(s, 1);
    if (typed.what != outcome::key) return typed;
    return alt_of(static_cast<unsigned char>(typed.key[0]), typed.length);
  }
  return alt_of(next, 2);
}

// Needs at least one byte in s, as it reads the first without a check.
decoded next_key(std::string_view s) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == static_cast<unsigned char>(escape)) return after_escape(s);
  if (c >= 0x80) return utf8_character(s, 0);
  return {outcome::key, 1, ordinary_key(c), 0};
}

// An unfinished sequence that waited long enough.
decoded settle(std::string_view s) {
  // Only time tells the Escape key from the start of a sequence, so a lone ESC becomes a key here
  // and not in after_escape.
  if (s[0] == escape && s.size() == 1) return {outcome::key, 1, std::string(1, escape), 0};
  if (s[0] == escape && s.size() == 2) return alt_of(static_cast<unsigned char>(s[1]), 2);  // Alt-[ or Alt-O
  // An unfinished result means that the input was read to its end, so no complete key behind it is
  // lost by dropping everything.
  return dropped(s.size());
}

}  // namespace

// Capitals count as their small letters, so Alt gives the same code with Shift or Caps Lock.
// Returns 0 for a key that has none.
int alt_scan_code(unsigned char key) {
  if (key >= 'A' && key <= 'Z') key = static_cast<unsigned char>(key - 'A' + 'a');
  for (const auto& k : alt_keys)
    if (static_cast<unsigned char>(k.key) == key) return k.scan;
  return 0;
}

// Takes keys off the front of pending and appends them to the two queues in the order typed. An
// unfinished tail stays in pending, where the caller appends later input to it, unless
// waited_long_enough is set: then settle decides it and pending ends up empty.
void decode_console_keys(std::string& pending, bool waited_long_enough, std::deque<std::string>& keys,
                         std::deque<int>& sysop_keys) {
  std::size_t at = 0;
  while (at < pending.size()) {
    std::string_view rest = std::string_view(pending).substr(at);
    decoded d = next_key(rest);
    if (d.what == outcome::unfinished) {
      if (!waited_long_enough) break;
      d = settle(rest);
    }
    if (d.what == outcome::key) keys.push_back(std::move(d.key));
    if (d.what == outcome::sysop_key) sysop_keys.push_back(d.sysop);
    // A dropped sequence adds no key but must still be stepped over, or the loop would decode the
    // same bytes for ever.
    at += d.length;
  }
  pending.erase(0, at);
}

}  // namespace vel
