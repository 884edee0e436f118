// The main of every Google Benchmark program here: the benchmarks run as
// benchmark_main runs them, and the program ends with exit status 1 when
// any of them reported an error (a run that failed gives no figure to
// use). An error whose message begins with "skipped:" only tells that the
// benchmark does not apply here (a processor without AVX2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class failure_reporter : public benchmark::ConsoleReporter {
 public:
  bool failed = false;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred && run.error_message.rfind("skipped:", 0) != 0) failed = true;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  failure_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.failed) {
    std::fprintf(stderr, "%s: a benchmark failed (ERROR OCCURRED above): its figures are not to be used\n", argv[0]);
    return 1;
  }
  return 0;
}
