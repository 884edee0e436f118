// Decoding what the sysop's terminal sends into door keys and sysop keys:
// a small table-driven parser for ESC sequences (ECMA-48 CSI and SS3 as
// xterm and the Linux console send them), Alt as a leading ESC, and typed
// UTF-8 turned into code page 437. Pure: time comes in as a flag.
#pragma once

#include <deque>
#include <string>

namespace vel {

// How long a lone ESC waits for the rest of a sequence before it counts as
// the ESC key by itself.
inline constexpr int escape_delay_ms = 60;

// Decodes as much of `pending` as forms whole keys and removes it; an
// unfinished sequence stays in `pending` until more bytes come or, with
// waited_long_enough, is settled: a lone ESC is the ESC key, ESC and one
// byte is that key typed with Alt, anything else unfinished is dropped.
void decode_console_keys(std::string& pending, bool waited_long_enough, std::deque<std::string>& keys,
                         std::deque<int>& sysop_keys);

// The PC scan code of a key typed with Alt (Alt-X 45, Alt-1 120), or 0.
int alt_scan_code(unsigned char key);

}  // namespace vel
