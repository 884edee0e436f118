// The USERINFO.DAT scan of a new caller (every record read) beside a plain
// count of the file's lines, on databases of 10,000 to 1,000,000 records.
// Bytes per second are reported for both.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/verdict/userdb.h"

namespace {

struct database_file {
  std::string path;
  std::size_t bytes = 0;
};

const database_file& database(long records) {
  static std::map<long, database_file> made;
  auto& file = made[records];
  if (!file.path.empty()) return file;
  char pattern[] = "/tmp/velmoran-userdb-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd < 0) std::abort();
  std::string text = "USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n";
  char record[96];
  for (long i = 0; i < records; ++i) {
    int n = std::snprintf(record, sizeof record, "User%ld\r\nNumber%ld\r\n9%07ld\r\n8%07ld\r\n", i, i, i, i);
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

void scan_new_caller(benchmark::State& state) {
  const auto& file = database(state.range(0));
  const vel::scan_query query{"91234567x", "81234567x", "Nobody Here", "Y", "Y"};
  for (auto _ : state) {
    auto result = vel::scan_user_database(file.path, query);
    benchmark::DoNotOptimize(result);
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
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.bytes));
}

BENCHMARK(scan_new_caller)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(count_lines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
