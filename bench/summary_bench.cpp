// The track summary against its floor: one haversine pass over consecutive points.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "model/geodesy.h"
#include "model/summary.h"

namespace {

// Times build_track_summary and a bare distance pass over one shared track, which is generated on
// first use, before either timing loop starts, and is never changed afterwards.
const km::Track& activity() {
  static const km::Track t = km::bench::make_activity(km::bench::points(1000000));
  return t;
}

void BM_HaversinePass(benchmark::State& state) {
  const auto& t = activity();
  for (auto _ : state) {
    // Distances are taken within a segment only: three points add two distances, and a segment of
    // one point or none adds nothing.
    double sum = 0;
    for (const auto& seg : t.segments)
      for (std::size_t i = 1; i < seg.points.size(); ++i)
        sum += km::haversine_distance(km::kEarthRadiusMeters, seg.points[i - 1].lon, seg.points[i - 1].lat,
                                      seg.points[i].lon, seg.points[i].lat);
    // Without this use of the sum the compiler could drop the whole pass.
    benchmark::DoNotOptimize(sum);
  }
}

void BM_BuildTrackSummary(benchmark::State& state) {
  const auto& t = activity();
  for (auto _ : state) {
    auto s = km::build_track_summary(t, "track_1");
    benchmark::DoNotOptimize(s);
  }
}

BENCHMARK(BM_HaversinePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTrackSummary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
