// The parallel look ahead: each part read with pread() into a buffer of
// its own (with the bytes around each block, in which records are tested
// where they lie), searched with the plan's vector way for each phase the
// part may begin with, and its line ends counted; the parts' counts added
// up in order give the phase of each part, and so the first place found
// and its record.
#include "app/verdict/scan_look_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "door/posix/parallel_jobs.h"

namespace vel {

namespace {

// The parts the look is made in when the caller does not say: one a
// processor this process may use, eight at most (past six more parts gain
// little: the memory's pace is the limit). With fewer than three
// processors it is not made: one thread looks through the file at about a
// quarter of the scan's own pace, so two parts take as long as the scan
// alone and one longer.
constexpr std::size_t most_jobs = 8;
constexpr std::size_t fewest_jobs = 3;
// How far back from the first place the record's start (and the record
// before it) is looked for: records of longer lines are read by the scan.
constexpr std::size_t look_back = 128 * 1024;
// The bytes read with each block before and after it, in which the records
// around a place found are tested: a record that they do not hold whole is
// read by the scan.
constexpr std::size_t margin = 4096;

struct part_result {
  bool failed = false;     // a read error, or the file cut short meanwhile
  bool abandoned = false;  // an earlier part holds the place sought
  look_ahead_part look;
};

// Part `index` of the file, [begin, finish), read block by block; a part
// whose every phase has stopped tells the later parts to stop (in
// `closed`, the lowest such part).
part_result look_through(const dos_text_reader& reader, std::size_t index, std::uint64_t begin, std::uint64_t finish,
                         std::size_t block, std::size_t behind, const search_plan& plan,
                         std::atomic<std::size_t>& closed) {
  part_result result;
  // The buffer: `behind` bytes before the block (before the file's first
  // byte, zeros and a line end), the block, and up to `margin` bytes after
  // it, which the next block keeps.
  // Each block lands at the offset within a memory page that it has in the
  // file, where the kernel copies it fastest.
  constexpr std::size_t page = 4096;
  std::vector<char> memory(page + behind + block + margin + page);
  const auto base = reinterpret_cast<std::uintptr_t>(memory.data()) + behind;
  char* const data = memory.data() + behind + (begin % page + page - base % page) % page;
  char* const buffer = data - behind;
  {
    const auto before = static_cast<std::size_t>(std::min<std::uint64_t>(behind, begin));
    if (before < behind) data[-static_cast<std::ptrdiff_t>(before) - 1] = '\n';
    if (reader.read_beside(data - before, before, begin - before) != before) {
      result.failed = true;
      return result;
    }
  }
  std::size_t held = 0;  // bytes from data on already read
  for (std::uint64_t at = begin; at < finish; at += block) {
    if (closed.load(std::memory_order_relaxed) < index) {
      result.abandoned = true;
      return result;
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block, finish - at));
    const std::size_t want = n + margin;
    held += reader.read_beside(data + held, want - held, at + held);
    if (held < n) {
      result.failed = true;  // cut short meanwhile
      return result;
    }
    look_ahead(data, n, behind, held - n, at, plan, result.look);
    if (result.look.open == 0) {
      for (std::size_t seen = closed.load(); index < seen && !closed.compare_exchange_weak(seen, index);) {
      }
      return result;
    }
    // The next block's bytes before it, and those of it already read.
    std::memmove(buffer, data + n - behind, behind + held - n);
    held -= n;
  }
  return result;
}

}  // namespace

bool look_ahead_in_parallel(const dos_text_reader& reader, std::uint64_t from, const search_plan& plan,
                            std::size_t block, std::size_t jobs, scan_resume& resume) {
  if (!plan.usable || !plan.find_chunk || block < 64 || block % 64 != 0) return false;
  const std::uint64_t size = reader.file_size();
  if (size <= from + 64) return false;
  // Whole chunks, and at least a byte after them (a CR's LF, the last line).
  const std::uint64_t end = from + (size - from - 1) / 64 * 64;
  const std::uint64_t blocks = (end - from + block - 1) / block;
  if (jobs == 0) {
    jobs = std::min(most_jobs, processors_available());
    if (jobs < fewest_jobs) return false;
  }
  jobs = static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, blocks)));
  const std::uint64_t per_job = (blocks + jobs - 1) / jobs * block;
  const std::size_t behind = std::max(margin, look_ahead_lookbehind(plan));

  std::vector<part_result> parts(jobs);
  std::atomic<std::size_t> closed{jobs};
  run_parallel_jobs(jobs, [&](std::size_t j) {
    const std::uint64_t begin = std::min(end, from + j * per_job), finish = std::min(end, begin + per_job);
    try {
      parts[j] = look_through(reader, j, begin, finish, block, behind, plan, closed);
    } catch (...) {
      parts[j].failed = true;
    }
  });

  // The first place found, in the phase the line ends before its part give.
  std::uint64_t at = end, lines = 0;
  for (const part_result& part : parts) {
    if (part.failed || part.abandoned) return false;
    const auto phase = static_cast<unsigned>(lines & 3);
    if (part.look.stopped[phase]) {
      at = part.look.at[phase];
      lines += part.look.lines_at[phase];
      break;
    }
    lines += part.look.lines;
  }
  // Its record: the line that holds it, lines % 4 lines back; and the
  // record before that one, four lines further back.
  const std::uint64_t back_from = at - std::min<std::uint64_t>(look_back, at - from);
  // The byte at `at` too (the LF of a CR there), and a 0 after it.
  const auto length = static_cast<std::size_t>(at - back_from) + 1;
  std::vector<char> bytes(length + 1);
  if (reader.read_beside(bytes.data(), length, back_from) != length) return false;
  const bool starts_a_line = back_from == from;
  std::size_t record = 0, before = 0;
  if (!line_start_back(bytes.data(), static_cast<std::size_t>(at - back_from), static_cast<unsigned>(lines & 3),
                       starts_a_line, record))
    return false;
  resume.record = back_from + record;
  if (resume.record == from) return false;  // nothing passed over
  if (!line_start_back(bytes.data(), record, 4, starts_a_line, before)) return false;
  resume.first = std::string(line_at(bytes.data(), before, record));
  resume.last = std::string(line_at(bytes.data(), before, record));
  return true;
}

}  // namespace vel
