#include "merging/mod.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "merging/overlay.h"
#include "merging/point_order.h"

namespace km {

std::optional<TimeRange> track_time_range(const Track& track) {
  std::optional<TimeRange> range;
  for (const TrackSegment& segment : track.segments) {
    for (const TrackPoint& point : segment.points) {
      if (!point.time) continue;
      const TimeValue& t = *point.time;
      if (!range) {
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
  const auto shorter = static_cast<double>(std::min(dur_a, dur_b));

  double ratio = 0.0;
  if (shorter > 0.0) {
    const TimeValue overlap_start = std::max(range_a->start, range_b->start);
    const TimeValue overlap_end = std::min(range_a->end, range_b->end);
    const std::int64_t overlap = std::max<std::int64_t>(whole_seconds_between(overlap_end, overlap_start), 0);
    ratio = std::min(static_cast<double>(overlap) / shorter, 1.0);
  } else if (dur_a == 0) {
    ratio = instant_within(range_a->start, *range_b) ? 1.0 : 0.0;
  } else {
    ratio = instant_within(range_b->start, *range_a) ? 1.0 : 0.0;
  }
  return OverlapAnalysis{ratio, ratio > kOverlayRatioThreshold};
}

std::vector<TrackPoint> collect_all_points(const Track& track) {
  std::vector<TrackPoint> points;
  points.reserve(count_points(track));
  for (const TrackSegment& segment : track.segments) {
    points.insert(points.end(), segment.points.begin(), segment.points.end());
  }
  return points;
}

bool point_time_less(const TrackPoint& a, const TrackPoint& b) {
  if (!b.time) return false;
  if (!a.time) return true;
  return *a.time < *b.time;
}

void sort_points_by_time(std::vector<TrackPoint>& points) {
  if (std::is_sorted(points.begin(), points.end(), point_time_less)) return;
  std::vector<std::size_t> order = merging_detail::stable_time_order(
      points.size(), [&](std::size_t i) -> const std::optional<TimeValue>& { return points[i].time; });
  // order[j] is the index of the point that belongs at j; follow each cycle once, moving every
  // point exactly once, so no second copy of the list is needed.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    TrackPoint held = std::move(points[start]);
    std::size_t j = start;
    while (order[j] != start) {
      const std::size_t from = order[j];
      points[j] = std::move(points[from]);
      order[j] = j;
      j = from;
    }
    points[j] = std::move(held);
    order[j] = j;
  }
}

namespace {

// Where from + millis falls within the leap second that `leap` lies in, in nanoseconds from its
// start; empty when it falls outside that second.
std::optional<std::int64_t> nanos_into_leap_second(const TimeValue& from, std::int64_t millis, const TimeValue& leap) {
  const Duration to_leap_start = difference(TimeValue{leap.days, leap.second_of_day, 1000000000u}, from);
  std::int64_t secs = millis / 1000;
  std::int64_t nanos = millis % 1000 * 1000000;
  if (nanos < 0) {
    nanos += 1000000000;
    secs -= 1;
  }
  // Both spans are far below 2^62 seconds; only a difference of at most a second matters.
  const std::int64_t delta_secs = secs - to_leap_start.seconds;
  if (delta_secs < -1 || delta_secs > 1) return std::nullopt;
  const std::int64_t offset = delta_secs * 1000000000 + nanos - static_cast<std::int64_t>(to_leap_start.nanos);
  if (offset < 0 || offset >= 1000000000) return std::nullopt;
  return offset;
}

}  // namespace

TimeValue interpolate_time(const TimeValue& from, const TimeValue& to, double fraction) {
  if (!(fraction > 0.0)) fraction = 0.0;  // also NaN
  if (fraction > 1.0) fraction = 1.0;
  const std::int64_t d = difference(to, from).whole_milliseconds();
  // |d| is far below 2^63, so the product converts back without overflow; the clamp only
  // absorbs the rounding of d to a double.
  auto k = static_cast<std::int64_t>(static_cast<double>(d) * fraction);
  k = std::clamp(k, std::min<std::int64_t>(d, 0), std::max<std::int64_t>(d, 0));
  // Millisecond arithmetic never yields a leap second: an instant inside one would come out as
  // second 0 of the next minute, sorting after an end that lies in the leap second (or, on the
  // last day of the range, failing). Such a result is placed inside that leap second instead.
  for (const TimeValue* end : {&to, &from}) {
    if (!end->is_leap_second()) continue;
    const std::optional<std::int64_t> offset = nanos_into_leap_second(from, k, *end);
    if (offset) return TimeValue{end->days, end->second_of_day, 1000000000u + static_cast<std::uint32_t>(*offset)};
  }
  // from + k lies between the two representable times, so this cannot fail; `to` is the bound
  // that k approaches should it ever do so.
  return from.plus_milliseconds(k).value_or(to);
}

TrackPoint build_bridge_points(std::size_t i, std::size_t n, const BridgeEnds& ends) {
  const double f = static_cast<double>(i) / (static_cast<double>(n) + 1.0);
  const TrackPoint& p = ends.from_point;
  const TrackPoint& q = ends.to_point;
  TrackPoint bridge;
  bridge.lat = p.lat + (q.lat - p.lat) * f;
  bridge.lon = p.lon + (q.lon - p.lon) * f;
  if (p.elevation && q.elevation) bridge.elevation = *p.elevation + (*q.elevation - *p.elevation) * f;
  bridge.time = interpolate_time(ends.from_time, ends.to_time, f);
  return bridge;
}

std::vector<TrackPoint> collect_gap_fillers(std::size_t n, const BridgeEnds& ends) {
  std::vector<TrackPoint> bridges;
  bridges.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) bridges.push_back(build_bridge_points(i, n, ends));
  return bridges;
}

namespace {

// All points of a track in stable time order, as pointers into it.
std::vector<const TrackPoint*> sorted_point_refs(const Track& track) {
  std::vector<const TrackPoint*> refs = collect_point_refs(track);
  const auto less = [](const TrackPoint* a, const TrackPoint* b) { return point_time_less(*a, *b); };
  if (std::is_sorted(refs.begin(), refs.end(), less)) return refs;
  const std::vector<std::size_t> order = merging_detail::stable_time_order(
      refs.size(), [&](std::size_t i) -> const std::optional<TimeValue>& { return refs[i]->time; });
  std::vector<const TrackPoint*> sorted(refs.size());
  for (std::size_t j = 0; j < order.size(); ++j) sorted[j] = refs[order[j]];
  return sorted;
}

std::optional<std::string> merged_name(const std::optional<std::string>& first,
                                       const std::optional<std::string>& second) {
  if (first && second) return *first + " + " + *second;
  if (first) return first;
  return second;
}

}  // namespace

Result<Track> merge_sequential(const Track& a, const Track& b) {
  const std::optional<TimeRange> range_a = track_time_range(a);
  if (!range_a) return AppError::edit(kSequentialNoTimesA);
  const std::optional<TimeRange> range_b = track_time_range(b);
  if (!range_b) return AppError::edit(kSequentialNoTimesB);

  const bool b_first = range_b->start < range_a->start;
  const Track& first = b_first ? b : a;
  const Track& second = b_first ? a : b;
  const TimeValue end_first = b_first ? range_b->end : range_a->end;
  const TimeValue start_second = b_first ? range_a->start : range_b->start;

  // Both inputs have a timed point, so neither list is empty.
  const std::vector<const TrackPoint*> points_first = sorted_point_refs(first);
  const std::vector<const TrackPoint*> points_second = sorted_point_refs(second);

  const std::int64_t gap = whole_seconds_between(start_second, end_first);
  const std::size_t bridge_count =
      gap > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(gap, kMaxBridgePoints)) : 0;
  const BridgeEnds ends{*points_first.back(), *points_second.front(), end_first, start_second};

  Track merged;
  merged.metadata = clone_track_metadata(first.metadata);
  merged.metadata.name = merged_name(first.metadata.name, second.metadata.name);
  merged.source_path = first.source_path;

  std::vector<TrackPoint>& out = merged.segments.emplace_back().points;
  out.reserve(points_first.size() + bridge_count + points_second.size());
  for (const TrackPoint* p : points_first) out.push_back(*p);
  for (std::size_t i = 1; i <= bridge_count; ++i) out.push_back(build_bridge_points(i, bridge_count, ends));
  for (const TrackPoint* p : points_second) out.push_back(*p);
  return merged;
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
