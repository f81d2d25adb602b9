// FIT export: write_fit over a generated ride with every channel, beside two floors that any
// writer of the same bytes pays: one CRC pass over the output, and one copy of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_support.h"
#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_writer.h"

namespace {

// Takes the unscaled size, since the comparison is with the full 100,000 even in smoke mode. The
// first call builds both rides, whichever one is asked for, so it has to come before any timed
// loop.
const km::Track& ride(std::size_t points) {
  static const km::Track small = km::bench::make_activity(km::bench::points(100000), 1, 2);
  static const km::Track large = km::bench::make_activity(km::bench::points(1000000), 1, 2);
  return points <= 100000 ? small : large;
}

void BM_WriteFit(benchmark::State& state) {
  const km::Track& track = ride(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = km::write_fit(track);
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      return;
    }
    // The size of the last output is kept for the byte rate after the loop.
    bytes = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  // The argument is the full size, so it is scaled here as the ride was; otherwise smoke mode
  // would report a thousand times too many points per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(km::bench::points(state.range(0))));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  // A high-water mark of the whole process: it includes both rides and whatever ran earlier, and
  // never falls between benchmarks.
  state.counters["peak_MiB"] = static_cast<double>(km::bench::peak_rss_bytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteFit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The file of 1M records, for the floors.
const std::string& written_file() {
  // Written once and shared by both floors, so they handle the same bytes.
  static const std::string bytes = km::write_fit(ride(1000000)).value();
  return bytes;
}

void BM_FitCrcFloor(benchmark::State& state) {
  const std::string& file = written_file();
  for (auto _ : state) benchmark::DoNotOptimize(km::fit::fit_crc16(file));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_FitCrcFloor)->Unit(benchmark::kMillisecond);

void BM_FitCopyFloor(benchmark::State& state) {
  const std::string& file = written_file();
  for (auto _ : state) {
    // A new buffer in each iteration, so the floor includes getting and freeing the memory for the
    // output as well as the copy.
    std::string copy(file.size(), '\0');
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_FitCopyFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
