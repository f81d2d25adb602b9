#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/track.h"

namespace km {

// One segment that an edit took points from (or, for a trim, visited): its index in the track as
// it was before the apply, and how many points were taken from it.
struct SegmentCount {
  std::uint64_t segment_index = 0;
  std::uint64_t count = 0;

  friend bool operator==(const SegmentCount&, const SegmentCount&) = default;
};

// Keeps the point at global index `cut_index` and drops every point before it.
//
// `removed`, `segment_counts` and `dropped_segments` are the undo data: every apply empties and
// refills them from the track as it finds it (so a redo is another apply); revert only reads them.
// `removed` holds the taken points in track order; `segment_counts` has one pair per visited
// segment, in ascending order, also for a count of 0. `dropped_segments` lists, ascending, the
// indices (before the apply) of every segment that the apply dropped because it was or became
// empty; with it a revert gives back exactly the segments the track had, empty ones included.
struct TrimStart {
  std::uint64_t cut_index = 0;
  std::vector<TrackPoint> removed;
  std::vector<SegmentCount> segment_counts;
  std::vector<std::uint64_t> dropped_segments;

  friend bool operator==(const TrimStart&, const TrimStart&) = default;
};

// Keeps the point at global index `cut_index` and drops every point after it. When no point lies
// after it (also for cut_index 2^64 - 1) the apply changes nothing, not even empty segments.
// Undo data as for TrimStart.
struct TrimEnd {
  std::uint64_t cut_index = 0;
  std::vector<TrackPoint> removed;
  std::vector<SegmentCount> segment_counts;
  std::vector<std::uint64_t> dropped_segments;

  friend bool operator==(const TrimEnd&, const TrimEnd&) = default;
};

// Fail only for want of memory, throwing std::bad_alloc with the track and the edit as they were.
// Apply moves the taken points into the edit; revert copies them back (the entry
// keeps them for a redo) and restores the track exactly as it was before the last apply.
void apply_trim_start(Track& track, TrimStart& edit);
void revert_trim_start(Track& track, const TrimStart& edit);
void apply_trim_end(Track& track, TrimEnd& edit);
void revert_trim_end(Track& track, const TrimEnd& edit);

// Moves the points at positions [first, first + count) out of `segment` and returns them in
// order; the points behind the range close up. The range must lie inside the segment.
std::vector<TrackPoint> collect_drained_points(TrackSegment& segment, std::size_t first, std::size_t count);

// Removes every empty segment, keeping the order of the others, and returns the indices (before
// the call) of the removed ones, ascending.
std::vector<std::uint64_t> drop_empty_segments(Track& track);

}  // namespace km
