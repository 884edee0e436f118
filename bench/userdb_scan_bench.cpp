// The USERINFO.DAT scan of a new caller (every record read) beside a plain
// count of the file's lines, on databases of 10,000 to 1,000,000 records;
// at 1,000,000 also each way of searching the blocks, and a database in
// which every tenth record has the caller's first name (each of those is
// tested), and plain block reads at three places in memory. Bytes per
// second are reported for all; and the scan with and without the look
// ahead in parts, by the file's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "app/verdict/userdb.h"

namespace {

struct database_file {
  std::string path;
  std::size_t bytes = 0;
};

// every_tenth_sam: every tenth record's first name is the caller's.
const database_file& database(long records, bool every_tenth_sam = false) {
  static std::map<std::pair<long, bool>, database_file> made;
  auto& file = made[{records, every_tenth_sam}];
  if (!file.path.empty()) return file;
  char pattern[] = "/tmp/velmoran-userdb-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd < 0) std::abort();
  std::string text = "USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n";
  char record[96];
  for (long i = 0; i < records; ++i) {
    int n = every_tenth_sam && i % 10 == 0
                ? std::snprintf(record, sizeof record, "Sam\r\nNumber%ld\r\n9%07ld\r\n8%07ld\r\n", i, i, i)
                : std::snprintf(record, sizeof record, "User%ld\r\nNumber%ld\r\n9%07ld\r\n8%07ld\r\n", i, i, i, i);
    text.append(record, static_cast<std::size_t>(n));
  }
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
  file.path = pattern;
  file.bytes = text.size();
  std::atexit([] {
    for (auto& [n, f] : made) ::unlink(f.path.c_str());
  });
  return file;
}

// Every scan timed here is of a caller found in no record: it reads the
// whole file. Any other end is a fault of the benchmark or of the scan.
bool read_whole_file(benchmark::State& state, const vel::scan_result& result) {
  if (result.end == vel::scan_end::new_user) return true;
  state.SkipWithError(result.end == vel::scan_end::damaged ? "the scan found the database damaged"
                                                           : "the scan matched a record");
  return false;
}

void scan_new_caller(benchmark::State& state) {
  const auto& file = database(state.range(0));
  const vel::scan_query query{"91234567x", "81234567x", "Nobody Here", "Y", "Y"};
  for (auto _ : state) {
    auto result = vel::scan_user_database(file.path, query);
    benchmark::DoNotOptimize(result);
    if (!read_whole_file(state, result)) break;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}

// Scans the file for the query by the method, an iteration each, every
// scan checked to have read the whole file.
template <typename File>
void time_scans(benchmark::State& state, const File& file, const vel::scan_query& query, const vel::scan_method& method) {
  for (auto _ : state) {
    vel::dos_text_reader reader(file.path);
    auto result = vel::scan_user_database(reader, query, method);
    benchmark::DoNotOptimize(result);
    if (!read_whole_file(state, result)) break;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}

// The same by each way of searching (avx512, avx2, sse2, plain,
// line_by_line), the file read in place (in_place 1) or by read() (0).
void scan_by_way(benchmark::State& state) {
  const auto& file = database(state.range(0));
  const vel::scan_search way = static_cast<vel::scan_search>(state.range(1));
  const vel::scan_method method{way, state.range(2) != 0};
  if (!vel::scan_search_available(way)) {
    state.SkipWithError("skipped: not available on this processor");
    return;
  }
  const vel::scan_query query{"91234567x", "81234567x", "Nobody Here", "Y", "Y"};
  time_scans(state, file, query, method);
}

// A caller named Sam Sample against a database where every tenth record is
// a Sam with another last name.
void scan_common_first_name(benchmark::State& state) {
  const auto& file = database(state.range(0), true);
  const vel::scan_query query{"91234567x", "81234567x", "Sam Sample", "Y", "Y"};
  for (auto _ : state) {
    auto result = vel::scan_user_database(file.path, query);
    benchmark::DoNotOptimize(result);
    if (!read_whole_file(state, result)) break;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}

// The scan with the look ahead in parts off (look_ahead 0) or on (1)
// whatever the file's size, of a new caller, or of Sam Sample where every
// tenth record is a Sam (sams 1): from what size the look ahead pays.
void scan_look_ahead(benchmark::State& state) {
  const bool sams = state.range(2) != 0;
  const auto& file = database(state.range(0), sams);
  vel::scan_method method;
  method.look_ahead_from = state.range(1) != 0 ? 0 : std::numeric_limits<std::uint64_t>::max();
  const vel::scan_query query{"91234567x", "81234567x", sams ? "Sam Sample" : "Nobody Here", "Y", "Y"};
  time_scans(state, file, query, method);
}

// The file read in the scan's blocks into a buffer at a page offset plus
// the given number of bytes: how much the place of a block in memory costs
// the kernel's copy.
void read_blocks_at(benchmark::State& state) {
  const auto& file = database(1000000);
  static char* const buffer = static_cast<char*>(std::aligned_alloc(4096, vel::scan_block_size + 4096));
  char* const to = buffer + state.range(0);
  for (auto _ : state) {
    int fd = ::open(file.path.c_str(), O_RDONLY);
    std::size_t read = 0;
    for (ssize_t n; (n = ::read(fd, to, vel::scan_block_size)) > 0;) read += static_cast<std::size_t>(n);
    ::close(fd);
    if (read != file.bytes) {
      state.SkipWithError("the file was not read to its end");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}

// What grep -c does at best: block reads and memchr for line ends.
void count_lines(benchmark::State& state) {
  const auto& file = database(state.range(0));
  static char block[256 * 1024];
  for (auto _ : state) {
    int fd = ::open(file.path.c_str(), O_RDONLY);
    long lines = 0;
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
      for (const char* p = block; (p = static_cast<const char*>(std::memchr(p, '\n', block + n - p))) != nullptr; ++p)
        ++lines;
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
    if (lines != 4 + 4 * state.range(0)) {
      state.SkipWithError("the line count is not the file's");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}

BENCHMARK(scan_new_caller)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(scan_by_way)
    ->ArgNames({"records", "way", "in_place"})
    ->ArgsProduct({{1000000},
                   {static_cast<long>(vel::scan_search::avx512), static_cast<long>(vel::scan_search::avx2),
                    static_cast<long>(vel::scan_search::sse2), static_cast<long>(vel::scan_search::plain),
                    static_cast<long>(vel::scan_search::line_by_line)},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scan_common_first_name)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(scan_look_ahead)
    ->ArgNames({"records", "look_ahead", "sams"})
    ->ArgsProduct({{100000, 200000, 400000, 1000000, 2000000}, {0, 1}, {0}})
    ->ArgsProduct({{1000000}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_blocks_at)->ArgName("offset")->Arg(0)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(count_lines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
