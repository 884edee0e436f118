// The search of USERINFO.DAT's bytes for the records that may match the
// caller: the probes made from his numbers and name, the ways of finding
// the places where they hold (AVX-512, AVX2, SSE2, or a word at a time),
// and the exact test of each such place. Every record the search passes
// over cannot match; the ones it stops at are read line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/verdict/duplicate_rule.h"
#include "app/verdict/userdb.h"

namespace vel {

// A byte at a fixed distance before the end of a searched text: the byte
// back places before it, with `fold` or'ed in (0x20 folds a letter of the
// name to lower case), is `value`.
struct end_probe {
  unsigned back = 1;
  unsigned char value = 0, fold = 0;
};

// The probes of the caller's texts as the vector ways take them: up to two
// numbers, then the name. A text may end at a byte that ends a line (CR or
// LF), the name also at `name_anchor` (a blank when the full name goes on
// after it, else CR again); both of its probes hold there.
struct chunk_probes {
  end_probe text[3][2];
  int numbers = 0;
  bool name = false;
  unsigned char name_anchor = '\r';
};

// A chunk of 64 bytes as a vector way sees it, one bit a byte: the line
// ends (CR, and LF not after a CR), the places where a text may end, and
// whether it holds a ^Z.
struct chunk_masks {
  std::uint64_t ends = 0, candidates = 0;
  bool end_of_file_mark = false;
};

// A vector way: from data (64 * chunks bytes, with the 32 bytes before data
// readable too), the first chunk that has a candidate or a ^Z (its masks
// in found), or chunks when none has; the line ends of the chunks before
// it are added to lines.
using find_chunk_function = std::size_t (*)(const char* data, std::size_t chunks, const chunk_probes& probes,
                                            std::uint64_t& lines, chunk_masks& found);

// What the search looks for, made once from the caller.
struct search_plan {
  bool usable = false;  // false: every record is tested where it lies
  duplicate_caller caller;
  std::string numbers[2];  // the numbers a line can be, each once
  int number_count = 0;
  std::string name_start;     // the full name upper-cased up to its first blank
  bool name_goes_on = false;  // the full name has more after name_start
  bool name = false;          // a first line can begin with name_start
  chunk_probes probes;
  find_chunk_function find_chunk = nullptr;  // null: the word-at-a-time way
};

search_plan make_search_plan(const scan_query& query, std::string_view upper_name, scan_search search);

// The bytes before the searched ones that the search reads.
inline constexpr std::size_t search_lookbehind = 32;

struct search_stop {
  bool hit;            // the record at `record` may match, or lies partly beyond the bytes
  std::size_t record;  // otherwise: the first record the search did not pass over
};

// Searches data[0, size), where a record starts at 0 and the
// search_lookbehind bytes before data are readable.
search_stop search_records(const char* data, std::size_t size, const search_plan& plan);

// The look ahead through a part of the file, before the scan, for where
// the scan must read records itself: a place where one of the caller's
// texts may end whose record may match (or is not held whole), or the
// first ^Z. The line of its record a place is depends on the line ends
// before the part, not yet counted: the part is looked through for each of
// the four lines of a record it may begin with (its phase) at once.
struct look_ahead_part {
  std::uint64_t lines = 0;  // line ends (CR, and LF not after a CR) looked through
  bool stopped[4] = {};     // by phase: a place was found
  std::uint64_t at[4] = {}, lines_at[4] = {};  // where (a file offset), and the line ends before it
  int open = 4;             // phases not stopped
};

// The bytes before the looked-through ones that the look reads at least:
// the search's, and the longest of the caller's texts with the line end
// before it.
std::size_t look_ahead_lookbehind(const search_plan& plan);

// Looks on through data[0, size) (size a multiple of 64; at file offset
// `offset`), which follows the bytes looked through in the part, with the
// plan's vector way, until every phase has stopped. The `before` bytes
// before data (at least look_ahead_lookbehind; before the file's first
// byte a line end) and the `after` bytes after it are readable: a record
// is tested where it lies only when they hold it whole.
void look_ahead(const char* data, std::size_t size, std::size_t before, std::size_t after, std::uint64_t offset,
                const search_plan& plan, look_ahead_part& part);

// The start of the line that holds the byte at `at`, then `lines` lines
// back: false when that lies before data (data[0] is taken for a line start
// only with data_starts_a_line).
bool line_start_back(const char* data, std::size_t at, unsigned lines, bool data_starts_a_line, std::size_t& start);

// What the test of a record where it lies found.
enum class record_at {
  no_match,  // `record` has moved past it
  match,
  not_whole,  // data does not hold it whole with the byte after it
};

// The record at `record` tested where it lies.
record_at test_record_at(const char* data, std::size_t size, std::size_t& record, const search_plan& plan);

// The start of the line `lines` lines before the line that starts at `at`,
// not before 0.
std::size_t lines_back(const char* data, std::size_t at, unsigned lines);

// The whole line at `at`, ended before `limit`, cut as the reader cuts it;
// `at` moves to the next line.
std::string_view line_at(const char* data, std::size_t& at, std::size_t limit);

bool avx512_available();
bool avx2_available();
// The vector ways; none on a processor without them.
find_chunk_function find_chunk_avx512(const chunk_probes& probes);
find_chunk_function find_chunk_avx2(const chunk_probes& probes);
find_chunk_function find_chunk_sse2(const chunk_probes& probes);

}  // namespace vel
