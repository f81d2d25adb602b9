#pragma once

#include <cstdint>
#include <vector>

#include "model/track.h"

namespace km {

// A point that a removal took out, with its global index in the track before the apply.
struct RemovedPoint {
  std::uint64_t index = 0;
  TrackPoint point;

  friend bool operator==(const RemovedPoint&, const RemovedPoint&) = default;
};

// Removes the points at the global indices `indices` (any order, repeats allowed, indices past
// the end ignored; never changed by apply).
//
// Undo data, refilled by every apply and only read by revert: `removed_at` ascending by index, no
// index twice; its length is the number of points actually removed. `segment_sizes` holds the
// number of points of every segment before the apply; with it a revert puts every point back into
// its own segment and re-creates the segments that the apply dropped (emptied or empty before).
struct RemovePoints {
  std::vector<std::uint64_t> indices;
  std::vector<RemovedPoint> removed_at;
  std::vector<std::uint64_t> segment_sizes;

  friend bool operator==(const RemovePoints&, const RemovePoints&) = default;
};

// Fail only for want of memory, throwing std::bad_alloc with the track and the edit as they were.
// Every apply drops empty segments, also when it removes nothing. Revert restores the
// track exactly as it was before the last apply.
void apply_remove_points(Track& track, RemovePoints& edit);
void revert_remove_points(Track& track, const RemovePoints& edit);

}  // namespace km
