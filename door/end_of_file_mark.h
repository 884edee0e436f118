// The end-of-file mark (^Z) of DOS text, as the door's writers keep to it:
// where every reader of a file stops, what lies past that point, and the
// sysop's message for a file with text after its mark.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vel {

constexpr char end_of_file_mark = 26;

// Where every reader of a file stops (DOS text ends at its first ^Z), and
// what lies past that point.
struct readers_end {
  off_t at = 0;             // the first ^Z, or the file's size when it has none
  bool text_after = false;  // other bytes than line ends, blanks and ^Z follow that mark
  bool ends_line = true;    // the byte before `at` ends a line (true at the file's start)
};

// The file open on fd, of the given size, is read from `from_byte` on (its
// first bytes known to hold no ^Z), to its end: a ^Z anywhere ends what
// readers see. A read error is a run_time_error naming path.
readers_end find_readers_end(int fd, off_t size, const std::string& path, off_t from_byte = 0);

// Up to n bytes of the file from offset on; fewer only at its end. A read
// error is a run_time_error naming path.
std::size_t read_at(int fd, char* into, std::size_t n, off_t offset, const std::string& path);

// "<what> <path>: text follows the end-of-file mark (^Z) at byte <n>, ...":
// the sysop's message for a file the door will not write, since new lines
// would land where no reader looks, or a rewrite would drop that text.
std::string text_after_mark(const std::string& what, const std::string& path, off_t mark, const char* because);

}  // namespace vel
