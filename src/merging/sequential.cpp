/*
 * Joins two tracks end to end in time and fills the gap between them with interpolated points. The
 * merge ranks the inputs by their start times, sorts pointers to each one's points rather than the
 * points themselves, and copies them into a single segment. The bridge is settled before the
 * copying: its count from the gap in time, its ends from the nearest points with a position.
 */
#include "merging/sequential.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "merging/overlap.h"
#include "merging/point_order.h"

namespace km {

bool point_time_less(const TrackPoint& a, const TrackPoint& b) {
  // b is tested first so that two untimed points compare as equal, which a strict weak order
  // needs.
  if (!b.time) return false;
  if (!a.time) return true;
  return *a.time < *b.time;
}

TrackPoint build_bridge_points(std::size_t i, std::size_t n, const BridgeEnds& ends) {
  // Dividing by n + 1 keeps each bridge point strictly between the ends: with n = 3 the fractions
  // are 0.25, 0.5 and 0.75.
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

namespace {

// All points of a track in stable time order, as pointers into it.
std::vector<const TrackPoint*> sorted_point_refs(const Track& track) {
  std::vector<const TrackPoint*> refs = collect_point_refs(track);
  const auto less = [](const TrackPoint* a, const TrackPoint* b) { return point_time_less(*a, *b); };
  if (std::is_sorted(refs.begin(), refs.end(), less)) return refs;
  // The order is found on indexes and the pointers are then gathered by it; points of equal time
  // keep their order in refs.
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

  // The bridge runs between the nearest places either side of the gap: an end point without a
  // position would lay every bridge point at no place; with no place on one side there is no bridge.
  const auto from = std::find_if(points_first.rbegin(), points_first.rend(), [](const TrackPoint* p) {
    return has_position(*p);
  });
  const auto to = std::find_if(points_second.begin(), points_second.end(), [](const TrackPoint* p) {
    return has_position(*p);
  });
  // Overlapping tracks give a negative gap and so no bridge. A gap of 10 s gives 10 points, 10/11
  // s apart; one of 90 s gives 60.
  const std::int64_t gap = difference(start_second, end_first).whole_seconds();
  const std::size_t bridge_count = gap > 0 && from != points_first.rend() && to != points_second.end()
                                       ? static_cast<std::size_t>(std::min<std::int64_t>(gap, kMaxBridgePoints))
                                       : 0;
  // Without a bridge, from or to may be a past-the-end iterator that must not be dereferenced, so
  // the outermost points stand in and the ends go unused. The times stay those of the gap even
  // where the positions come from points further in.
  const BridgeEnds ends{bridge_count > 0 ? **from : *points_first.back(),
                        bridge_count > 0 ? **to : *points_second.front(), end_first, start_second};

  Track merged;
  merged.metadata = first.metadata;
  merged.metadata.name = merged_name(first.metadata.name, second.metadata.name);
  merged.source_path = first.source_path;

  std::vector<TrackPoint>& out = merged.segments.emplace_back().points;
  out.reserve(points_first.size() + bridge_count + points_second.size());
  for (const TrackPoint* p : points_first) out.push_back(*p);
  for (std::size_t i = 1; i <= bridge_count; ++i) out.push_back(build_bridge_points(i, bridge_count, ends));
  // The parts are laid one after the other, not interleaved, even where their times overlap.
  for (const TrackPoint* p : points_second) out.push_back(*p);
  return merged;
}

}  // namespace km
