// Sending a prepared screen file (an ANSI picture such as HANGUP.ANS) to
// the caller exactly as stored, in pieces of 12 bytes with a key test after
// each, so that the caller can hold the output with P.
#include "door/screen_file.h"

#include <fcntl.h>

#include <cstdio>

#include "door/dos_text.h"
#include "door/input.h"
#include "door/output.h"
#include "door/posix/unique_fd.h"
#include "door/supervision.h"
#include "door/regular_files.h"

namespace vel {

namespace {

constexpr std::size_t piece_size = 12;

// Holds the output until a key waits or the pause limit has passed; the
// key that ended it and anything typed meanwhile are thrown away.
void pause_output(door_state& door) {
  const std::int64_t start = units_now(door.clock);
  purge_input(door);
  while (!key_waiting(door) && units_now(door.clock) - start < door.params.pause_limit) idle_wait(door);
  purge_input(door);
}

}  // namespace

void show_file(door_state& door, const std::string& name) {
  refresh_time_field(door);
  const std::string path = find_dos_file(name);
  // Opened without blocking and refused unless it is a regular file, so
  // that a FIFO put in its place after start-up looked at it cannot hold
  // the door in open().
  unique_fd fd = open_regular_file(path, O_RDONLY);
  unique_file file;
  if (fd) file.reset(::fdopen(fd.get(), "rb"));
  if (file) fd.release();
  if (!file) {
    show_line(door, door.texts.file_missing);
    delay_ticks(door, door.params.file_missing_delay);
    return;
  }
  show_line(door, with_caller_clears(door, door.texts.pause_heading));
  char piece[piece_size];
  for (;;) {
    const std::size_t got = std::fread(piece, 1, piece_size, file.get());
    if (got == 0) break;
    show_text(door, std::string_view(piece, got));
    if (key_waiting(door) && upper_case(wait_key(door)) == door.texts.pause_key) pause_output(door);
    if (got < piece_size) break;
  }
}

}  // namespace vel
