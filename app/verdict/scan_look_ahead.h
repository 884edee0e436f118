// The look ahead through a large USERINFO.DAT before its scan: the file
// cut into parts, each read and searched on a processor of its own, so
// that the scan reads records itself only from the first record that may
// match (or that the look could not test where it lies, or that holds the
// first ^Z) on. A part's records are tested for each of the four lines of
// a record the part may begin with; the line ends counted in the parts
// before it tell which it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/verdict/record_search.h"
#include "door/text_file.h"

namespace vel {

// Where the scan picks up after the look: the record at `record` (a record
// start), the record before it having these first two lines.
struct scan_resume {
  std::uint64_t record = 0;
  std::string first, last;
};

// Looks through the reader's file from `from` (the scan's first record)
// with the plan's vector way, in `jobs` parts (0: as many as this process
// may use processors, eight at most, and no look at all with fewer than
// three) read `block` bytes at a time. False when
// nothing is to be gained or the look could not be made (a read error, the
// file cut short meanwhile, lines too long to find the record's start):
// the scan then reads from `from` as it would have.
bool look_ahead_in_parallel(const dos_text_reader& reader, std::uint64_t from, const search_plan& plan,
                            std::size_t block, std::size_t jobs, scan_resume& resume);

}  // namespace vel
