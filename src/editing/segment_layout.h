#pragma once

#include <cstdint>
#include <vector>

#include "editing/trim.h"
#include "model/track.h"

namespace km::editing_detail {

// The runs joined in order into one list whose capacity is exactly its size, so that the undo
// data keeps no more memory than its points.
std::vector<TrackPoint> join_runs(std::vector<std::vector<TrackPoint>>&& runs);

// Undoes the removal of one contiguous run of global indices that began at `first_removed` (the
// trims and the crop): every listed segment gets its run back at the place it was taken from,
// and every dropped segment is re-created at its old index. Nothing happens when both the counts
// and the dropped list are empty (the apply changed nothing).
void restore_contiguous_run(Track& track, std::uint64_t first_removed, const std::vector<TrackPoint>& removed,
                            const std::vector<SegmentCount>& counts, const std::vector<std::uint64_t>& dropped);

}  // namespace km::editing_detail
