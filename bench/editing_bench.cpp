// Edits on a 1,000,000-point track against their floors, measured in the same run: one haversine
// pass over the points, and one copy of all points. The run ends with a table of each ratio
// beside its target, and the memory that the undo data of a crop and of a point removal takes
// beside the bytes of the points it keeps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "editing/edit_history.h"
#include "editing/spike.h"
#include "editing/split.h"
#include "model/geodesy.h"
#include "model/summary.h"

namespace {

// 1,000 points in smoke mode; the crop, split and removal positions below are all derived from it,
// so they stay within the track.
const std::size_t kPoints = km::bench::points(1000000);

const km::Track& activity() {
  // Shared by all benchmarks and const. Those that edit take their own copy, so no benchmark sees
  // another's changes.
  static const km::Track track = km::bench::make_activity(kPoints, 7, 1);
  return track;
}

// A crop of 100,000 points from the middle, the edit the crop and summary figures use.
km::TrackEdit middle_crop() {
  km::Crop crop;
  // The range includes both ends, hence the -1: for 1,000,000 points it runs from 400,000 to
  // 499,999. In smoke mode it is 400 to 499, the same tenth of the track.
  crop.start_index = kPoints * 2 / 5;
  crop.end_index = kPoints / 2 - 1;
  return crop;
}

// The lower bound for work that must look at every leg of the track. Pairs are formed within a
// segment only, so the single segment of n points gives n - 1 distances.
void BM_EditHaversineFloor(benchmark::State& state) {
  const km::Track& t = activity();
  for (auto _ : state) {
    double sum = 0.0;
    for (const auto& seg : t.segments)
      for (std::size_t i = 1; i < seg.points.size(); ++i) {
        const auto& a = seg.points[i - 1];
        const auto& b = seg.points[i];
        sum += km::haversine_distance(km::kEarthRadiusMeters, a.lon, a.lat, b.lon, b.lat);
      }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_EditCopyFloor(benchmark::State& state) {
  const km::Track& t = activity();
  for (auto _ : state) {
    std::vector<km::TrackPoint> points;
    // Reserving first means one allocation and one copy per point, without the repeated moves of a
    // growing vector, which keeps this a true floor.
    points.reserve(km::count_points(t));
    for (const auto& seg : t.segments) points.insert(points.end(), seg.points.begin(), seg.points.end());
    benchmark::DoNotOptimize(points.data());
  }
}

void BM_SummaryAfterEdit(benchmark::State& state) {
  km::Track t = activity();
  km::EditHistory history;
  // The crop is made once, before timing. record_edit returns a value that tests true when the
  // edit is refused, and the loop then measures only the summary of the edited track.
  if (record_edit(t, history, middle_crop())) state.SkipWithError("crop refused");
  for (auto _ : state) {
    auto summary = km::build_track_summary(t, "track_1");
    benchmark::DoNotOptimize(summary);
  }
}

void BM_SpikeDetection(benchmark::State& state) {
  const km::Track& t = activity();
  for (auto _ : state) {
    auto found = km::find_spike_candidates(t, 30.0);
    benchmark::DoNotOptimize(found.data());
  }
}

void BM_CropUndoRedo(benchmark::State& state) {
  km::Track t = activity();
  // The same edit object must go through every step, because applying it stores in it the removed
  // points that reverting needs.
  km::TrackEdit edit = middle_crop();
  for (auto _ : state) {
    // Three operations are timed: crop, undo and redo. Each returns a value that tests true on
    // refusal, and || stops at the first one that fails.
    if (apply_edit(edit, t) || revert_edit(edit, t) || apply_edit(edit, t)) state.SkipWithError("crop refused");
    state.PauseTiming();
    // The redo left the track cropped; this untimed revert brings it back, so every iteration
    // starts from the same full track.
    if (revert_edit(edit, t)) state.SkipWithError("revert refused");
    state.ResumeTiming();
  }
}

void BM_Split(benchmark::State& state) {
  const km::Track& t = activity();
  for (auto _ : state) {
    // The source is only read, so no restoring is needed; freeing the parts at the end of the
    // iteration is part of the time.
    auto parts = km::split_track_at(t, kPoints / 2);
    benchmark::DoNotOptimize(parts);
  }
}

BENCHMARK(BM_EditHaversineFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditCopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryAfterEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpikeDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond);

// Heap bytes that a list of points holds, spare capacity included.
std::size_t heap_bytes(const std::vector<km::TrackPoint>& points) {
  // Capacity, not size, because spare room is memory held too: 100 points in a vector with room
  // for 128 count as 128.
  std::size_t bytes = points.capacity() * sizeof(km::TrackPoint);
  for (const auto& p : points)
    for (const auto& e : p.unknown_extensions) bytes += e.capacity();
  return bytes;
}

// undo_bytes is what the edit holds in order to be reverted; point_bytes is the plain size of the
// points it took out, the base of the ratio.
struct UndoMemory {
  std::size_t undo_bytes = 0;
  std::size_t point_bytes = 0;
};

UndoMemory crop_undo_memory() {
  km::Track t = activity();
  km::TrackEdit edit = middle_crop();
  (void)apply_edit(edit, t);
  // The undo data is filled in inside the variant, so it is read from there after the edit has
  // been applied.
  const auto& crop = std::get<km::Crop>(edit);
  UndoMemory m;
  m.point_bytes = crop.removed.size() * sizeof(km::TrackPoint);
  m.undo_bytes = heap_bytes(crop.removed) + crop.segment_counts.capacity() * sizeof(km::SegmentCount) +
                 crop.dropped_segments.capacity() * sizeof(std::uint64_t);
  return m;
}

// 1,000 scattered points (fewer on a short smoke track), as a spike removal would take them.
UndoMemory removal_undo_memory() {
  km::Track t = activity();
  km::RemovePoints removal;
  const std::uint64_t count = std::min<std::size_t>(1000, kPoints / 100);
  // Spreads the indices over the track in rising order without repeats. For 1,000,000 points the
  // stride is 997 and the last index 999 * 997 + 13 = 996,016. For 1,000 points, 10 indices with
  // stride 97 end at 886, also within the track.
  const std::uint64_t stride = kPoints / count - 3;
  for (std::uint64_t i = 0; i < count; ++i) removal.indices.push_back(i * stride + 13);
  // The variant holds a copy, so removal itself stays without undo data, and the sizes below are
  // taken from the variant.
  km::TrackEdit edit = removal;
  (void)apply_edit(edit, t);
  const auto& r = std::get<km::RemovePoints>(edit);
  UndoMemory m;
  m.point_bytes = r.removed_at.size() * sizeof(km::TrackPoint);
  m.undo_bytes = r.removed_at.capacity() * sizeof(km::RemovedPoint) + r.segment_sizes.capacity() * sizeof(std::uint64_t);
  return m;
}

// Prints as the console reporter does and also keeps the time of each benchmark by name, so main
// can compare them after the run. Aggregates and failed runs are left out. The times are in each
// benchmark's own unit, so two that are compared must be registered with the same one, here
// milliseconds.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

void print_ratio(const std::map<std::string, double>& t, const char* label, const char* measured, const char* floor,
                 double target) {
  // The names must match the registered ones exactly; options such as Arg or MinTime add a suffix
  // to the name, and the lookup would then miss.
  const auto m = t.find(measured);
  const auto f = t.find(floor);
  // A benchmark that was filtered out or failed has no entry, and its line is left out rather than
  // printed with a false ratio.
  if (m == t.end() || f == t.end() || f->second <= 0) return;
  const double ratio = m->second / f->second;
  std::printf("%-44s %6.2fx  target <= %.2fx  %s\n", label, ratio, target, ratio <= target ? "ok" : "OVER");
}

void print_memory(const char* label, const UndoMemory& m) {
  // With no points removed the ratio is 0, not a division by zero.
  const double ratio = m.point_bytes ? static_cast<double>(m.undo_bytes) / static_cast<double>(m.point_bytes) : 0.0;
  // The limit allows 8 bytes per point for its index, plus a thousandth for the small per-segment
  // lists. If a point took 160 bytes, that would be 1 + 0.05 + 0.001 = 1.051.
  std::printf("%-44s %6.3fx  (%zu undo bytes for %zu point bytes)  target <= 1.00x of the points, plus the index kept per point  %s\n",
              label, ratio, m.undo_bytes, m.point_bytes, ratio <= 1.0 + 8.0 / sizeof(km::TrackPoint) + 1e-3 ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.times();
  std::printf("\n==== editing figures on %zu points (this run)\n", kPoints);
  print_ratio(t, "summary after an edit vs one haversine pass", "BM_SummaryAfterEdit", "BM_EditHaversineFloor", 2.0);
  print_ratio(t, "spike detection vs one haversine pass", "BM_SpikeDetection", "BM_EditHaversineFloor", 3.0);
  print_ratio(t, "crop + undo + redo vs one copy of all points", "BM_CropUndoRedo", "BM_EditCopyFloor", 3.0);
  print_ratio(t, "split vs one copy of all points", "BM_Split", "BM_EditCopyFloor", 3.0);
  // The memory figures do not come from the benchmarks: each makes its edit afresh on a copy, so
  // they are printed even when a filter leaves the timings out.
  print_memory("undo data of a 100,000-point crop", crop_undo_memory());
  print_memory("undo data of a 1,000-point removal", removal_undo_memory());
  return 0;
}
