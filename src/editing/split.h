#pragma once

#include <cstdint>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The two new tracks of a split: `first` ends with the point at the split index, `second` begins
// with the point after it. Each holds exactly one segment.
struct SplitParts {
  Track first;
  Track second;
};

// Builds both parts from copies; the source track is not changed. Names are "{name} (Part 1)" and
// "{name} (Part 2)" ("Track" when the source has no name; an empty name stays empty). Part 2's
// start time is its first point's time when that point has one, else the source's start time.
// Fails with an EditError "Cannot split a track with 1 or fewer points" or "Split index {i} is
// too large for track with {n} points".
Result<SplitParts> split_track_at(const Track& track, std::uint64_t split_index);

}  // namespace km
