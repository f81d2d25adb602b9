// Sequential and overlay merge of two 500,000-point tracks against their floor: copying each
// input once into a flat list and stable-sorting it by time, measured on the same inputs.
//
// Argument 0: both inputs recorded in time order. Argument 1: each input's ten segments stored in
// reverse order, so that the sort has real work to do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "merging/sequential.h"
#include "merging/overlay.h"

namespace {

const std::size_t kPoints = km::bench::points(500000);

km::Track shifted(km::Track t, std::int64_t seconds) {
  for (auto& seg : t.segments)
    for (auto& p : seg.points) p.time = p.time->plus_seconds(seconds);
  return t;
}

km::Track shaped(km::Track t, bool reversed_segments) {
  if (reversed_segments) std::reverse(t.segments.begin(), t.segments.end());
  return t;
}

// The primary of the overlay lacks heart rate and power, as a GPS unit without sensors would.
km::Track without_sensors(km::Track t) {
  for (auto& seg : t.segments)
    for (auto& p : seg.points) {
      p.heart_rate.reset();
      p.power.reset();
    }
  return t;
}

struct Inputs {
  km::Track first;
  km::Track later;      // starts 100 s after `first` ends
  km::Track primary;    // same period as `first`, without heart rate and power
};

const Inputs& inputs(bool reversed_segments) {
  static const auto make = [](bool rev) {
    const std::size_t segments = 10;
    Inputs in;
    in.first = shaped(km::bench::make_activity(kPoints, 1, segments), rev);
    in.later = shaped(shifted(km::bench::make_activity(kPoints, 2, segments), kPoints + 100), rev);
    in.primary = shaped(without_sensors(km::bench::make_activity(kPoints, 3, segments)), rev);
    return in;
  };
  static const Inputs ordered = make(false);
  static const Inputs reversed = make(true);
  return reversed_segments ? reversed : ordered;
}

// Both inputs copied once into one list allocated at its final length; with `sort`, each input's
// part then stable-sorted by time.
std::vector<km::TrackPoint> copy_inputs(const Inputs& in, bool sort) {
  std::vector<km::TrackPoint> points;
  points.reserve(km::count_points(in.first) + km::count_points(in.later));
  for (const km::Track* t : {&in.first, &in.later}) {
    const auto begin = static_cast<std::ptrdiff_t>(points.size());
    for (const auto& seg : t->segments) points.insert(points.end(), seg.points.begin(), seg.points.end());
    if (sort) std::stable_sort(points.begin() + begin, points.end(), km::point_time_less);
  }
  return points;
}

void BM_CopySortFloor(benchmark::State& state) {
  const Inputs& in = inputs(state.range(0) != 0);
  for (auto _ : state) {
    auto points = copy_inputs(in, true);
    benchmark::DoNotOptimize(points.data());
  }
}

// For reference only: the copy without the sort.
void BM_CopyFloor(benchmark::State& state) {
  const Inputs& in = inputs(state.range(0) != 0);
  for (auto _ : state) {
    auto points = copy_inputs(in, false);
    benchmark::DoNotOptimize(points.data());
  }
}

void BM_MergeSequential(benchmark::State& state) {
  const Inputs& in = inputs(state.range(0) != 0);
  for (auto _ : state) {
    auto merged = km::merge_sequential(in.first, in.later);
    benchmark::DoNotOptimize(merged);
  }
}

void BM_MergeOverlay(benchmark::State& state) {
  const Inputs& in = inputs(state.range(0) != 0);
  for (auto _ : state) {
    auto merged = km::merge_overlay(in.primary, in.first);
    benchmark::DoNotOptimize(merged);
  }
}

BENCHMARK(BM_CopySortFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSequential)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
