/*
 * Measures how far two tracks coincide in time and dispatches a merge. analyze_overlap reduces
 * each track to its earliest and latest point time, then relates the shared time to the shorter
 * span. merge_by_type does not consult that result: it follows the type its caller passes.
 */
#include "merging/overlap.h"

#include <algorithm>
#include <cstdint>

#include "merging/overlay.h"
#include "merging/sequential.h"

namespace km {

std::optional<TimeRange> track_time_range(const Track& track) {
  std::optional<TimeRange> range;
  for (const TrackSegment& segment : track.segments) {
    for (const TrackPoint& point : segment.points) {
      if (!point.time) continue;
      const TimeValue& t = *point.time;
      if (!range) {
        // The first timed point seeds both bounds, so later ones need only widen them.
        range = TimeRange{t, t};
        continue;
      }
      if (t < range->start) range->start = t;
      if (t > range->end) range->end = t;
    }
  }
  return range;
}

namespace {

std::int64_t whole_seconds_between(const TimeValue& later, const TimeValue& earlier) {
  return difference(later, earlier).whole_seconds();
}

// Inclusive on both bounds.
bool instant_within(const TimeValue& instant, const TimeRange& range) {
  return range.start <= instant && instant <= range.end;
}

}  // namespace

Result<OverlapAnalysis> analyze_overlap(const Track& a, const Track& b) {
  const std::optional<TimeRange> range_a = track_time_range(a);
  if (!range_a) return AppError::edit(kOverlapNoTimesA);
  const std::optional<TimeRange> range_b = track_time_range(b);
  if (!range_b) return AppError::edit(kOverlapNoTimesB);

  const std::int64_t dur_a = whole_seconds_between(range_a->end, range_a->start);
  const std::int64_t dur_b = whole_seconds_between(range_b->end, range_b->start);
  // Dividing by the shorter span lets a short track lying wholly inside a long one reach 1.0.
  const auto shorter = static_cast<double>(std::min(dur_a, dur_b));

  double ratio = 0.0;
  if (shorter > 0.0) {
    const TimeValue overlap_start = std::max(range_a->start, range_b->start);
    const TimeValue overlap_end = std::min(range_a->end, range_b->end);
    // Disjoint spans give an end before the start, and the negative length becomes 0. Spans of 0
    // to 100 s and 20 to 120 s share 80 s, a ratio of 0.8, which is not yet an overlay.
    const std::int64_t overlap = std::max<std::int64_t>(whole_seconds_between(overlap_end, overlap_start), 0);
    ratio = std::min(static_cast<double>(overlap) / shorter, 1.0);
  } else if (dur_a == 0) {
    // Avoids dividing by zero. When both spans are under a second, this branch decides, testing
    // A's start against B.
    ratio = instant_within(range_a->start, *range_b) ? 1.0 : 0.0;
  } else {
    // Only B is shorter than a second here.
    ratio = instant_within(range_b->start, *range_a) ? 1.0 : 0.0;
  }
  return OverlapAnalysis{ratio, ratio > kOverlayRatioThreshold};
}

Result<Track> merge_by_type(MergeType type, const Track& primary, const Track& secondary) {
  switch (type) {
    case MergeType::Overlay:
      return merge_overlay(primary, secondary);
    case MergeType::Sequential:
      break;
  }
  return merge_sequential(primary, secondary);
}

}  // namespace km
