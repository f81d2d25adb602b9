#pragma once

// Lists of points for the merging tests: every point of a track, sorted, filtered, and the bridge
// points of a gap.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "merging/point_order.h"
#include "merging/sequential.h"
#include "model/track.h"

namespace km::test {

// Copies of all points, segment after segment, in order within each segment.
inline std::vector<TrackPoint> collect_all_points(const Track& track) {
  std::vector<TrackPoint> points;
  points.reserve(count_points(track));
  for (const TrackSegment& segment : track.segments) {
    points.insert(points.end(), segment.points.begin(), segment.points.end());
  }
  return points;
}

// Sorts in place by point_time_less, stably: equal points keep their relative order.
inline void sort_points_by_time(std::vector<TrackPoint>& points) {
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

// Bridge points 1 to n, in that order. n = 0 gives an empty list.
inline std::vector<TrackPoint> collect_gap_fillers(std::size_t n, const BridgeEnds& ends) {
  std::vector<TrackPoint> bridges;
  bridges.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) bridges.push_back(build_bridge_points(i, n, ends));
  return bridges;
}

// Removes every untimed point, in place; the others keep their order.
inline void keep_timed_points(std::vector<TrackPoint>& points) {
  std::erase_if(points, [](const TrackPoint& p) { return !p.time.has_value(); });
}

// The number of leading points whose time is strictly earlier than t, by binary search over a
// list sorted by time. An untimed point does not count as earlier. An empty list gives 0.
inline std::size_t find_time_partition(const std::vector<TrackPoint>& points, const TimeValue& t) {
  const auto it = std::partition_point(points.begin(), points.end(),
                                       [&](const TrackPoint& p) { return p.time && *p.time < t; });
  return static_cast<std::size_t>(it - points.begin());
}

}  // namespace km::test
