// The one way the door appends to a shared DOS text file (the log, the
// lists, the user database): whole lines in one write, under the file's
// lock, where every reader sees them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/posix/unique_fd.h"
#include "door/whole_file.h"

namespace vel {

// The one way the door appends to a shared file. Under the file's
// flock(LOCK_EX), held for the append, the new text is put where every
// reader sees it: readers stop at the first ^Z, so a ^Z that only line
// ends, blanks and further ^Z bytes follow is cut with them, and a missing
// final line end is supplied, so the new text always starts a line of its
// own; a file with other text after its ^Z is not appended to (a
// run_time_error naming the file and the mark's byte). The bytes go out in
// one write() under O_APPEND, so nodes sharing the file never interleave or
// tear each other's lines. A write that cannot land whole is taken back,
// leaving the file as it was, and is a run_time_error naming the file and
// the system's reason. A missing file is created holding the bytes in one
// step (written beside it, then moved into place), so no other node ever
// sees it empty, with the mode `access` gives. The first append to an
// existing file removes what killed processes left beside it. With
// durable, the bytes are on the disk before this returns. A symbolic link,
// a FIFO, a device or a directory in the file's place is refused.
void append_text(const std::string& path, std::string_view bytes, file_access access, bool durable = false);
// Appends each line with CR LF, all in the same single write.
void append_lines(const std::string& path, const std::vector<std::string>& lines, file_access access,
                  bool durable = false);
// A shared file held open between appends (the activity log), with how
// much of it is known to hold no end-of-file mark: an append looks through
// only what came after that, since nodes only ever add to the end.
struct open_append_file {
  unique_fd fd;
  std::uint64_t unmarked = 0;
};
// The same append to such a file: an empty fd opens (or creates) it first;
// when another process has replaced or removed the file meanwhile, the
// path is opened afresh. fd is left open on the file appended to, or empty
// after a failure.
void append_to_open_file(open_append_file& file, const std::string& path, std::string_view bytes,
                         file_access access, bool durable = false);

}  // namespace vel
