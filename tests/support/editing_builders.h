#pragma once

#include <cstddef>
#include <vector>

#include "model/track.h"
#include "support/track_builders.h"

namespace km::test {

// Segments as lists of point ids; a point's id is its global index in the track it was built in.
using Layout = std::vector<std::vector<int>>;

// A track with segments of the given sizes (0 for an empty segment). Point i (global) carries id i
// in its elevation, sits at (i * 1e-4, 0) and is timed i seconds after 2024-05-01T10:00:00Z, so
// every point differs from every other.
inline Track layout_track(const std::vector<std::size_t>& sizes) {
  Track t;
  t.metadata.name = "Layout";
  int id = 0;
  for (std::size_t n : sizes) {
    TrackSegment s;
    for (std::size_t j = 0; j < n; ++j, ++id) {
      TrackPoint p = point(id * 1e-4, 0.0, utc(2024, 5, 1, 10).plus_seconds(id));
      p.elevation = id;
      s.points.push_back(p);
    }
    t.segments.push_back(s);
  }
  return t;
}

inline Layout ids_of(const Track& t) {
  Layout out;
  for (const auto& s : t.segments) {
    out.emplace_back();
    for (const auto& p : s.points) out.back().push_back(p.elevation ? static_cast<int>(*p.elevation) : -1);
  }
  return out;
}

inline std::vector<int> ids_of(const std::vector<TrackPoint>& points) {
  std::vector<int> out;
  for (const auto& p : points) out.push_back(p.elevation ? static_cast<int>(*p.elevation) : -1);
  return out;
}

// The ids first..last, both included.
inline std::vector<int> ids(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i) out.push_back(i);
  return out;
}

}  // namespace km::test
