#pragma once

#include <cstdint>
#include <vector>

#include "editing/trim.h"
#include "model/track.h"

namespace km {

// Removes the points with global indices `start_index` to `end_index`, both included. An
// `end_index` past the last point means "to the end"; a `start_index` past the last point takes
// nothing. With `end_index` < `start_index` the apply changes nothing at all (the command refuses
// such a call before it records it).
//
// Undo data, refilled by every apply and only read by revert: `removed` in ascending global order;
// `segment_counts` one pair per segment that lost at least one point (never a count of 0);
// `dropped_segments` as for TrimStart (emptied segments and segments that were empty before).
struct Crop {
  std::uint64_t start_index = 0;
  std::uint64_t end_index = 0;
  std::vector<TrackPoint> removed;
  std::vector<SegmentCount> segment_counts;
  std::vector<std::uint64_t> dropped_segments;

  friend bool operator==(const Crop&, const Crop&) = default;
};

// Fail only for want of memory, throwing std::bad_alloc with the track and the edit as they were.
// Revert restores the track exactly as it was before the last apply.
void apply_crop(Track& track, Crop& edit);
void revert_crop(Track& track, const Crop& edit);

}  // namespace km
