#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "editing/trim.h"
#include "model/track.h"

namespace km::editing_detail {

// What a cut took out of a track: its undo data.
struct Cut {
  std::vector<TrackPoint> removed;  // capacity exactly its size: the undo data keeps no more
  std::vector<SegmentCount> counts;
  std::vector<std::uint64_t> dropped;
};

// Takes out of each listed segment the run of counts[p].count points from local position
// firsts[p] (the counts ascending by segment, each inside its segment), then drops every empty
// segment. Whatever it needs is allocated before the track changes, so it either takes every
// run or throws std::bad_alloc with the track as it was.
Cut cut_runs(Track& track, std::vector<SegmentCount> counts, const std::vector<std::uint64_t>& firsts);

// Puts the cut into the edit's undo data (TrimStart, TrimEnd, Crop). Only once the track has
// changed, so that an apply that finds no memory leaves both as they were.
template <typename Edit>
void keep_cut(Edit& edit, Cut&& cut) noexcept {
  edit.removed = std::move(cut.removed);
  edit.segment_counts = std::move(cut.counts);
  edit.dropped_segments = std::move(cut.dropped);
}

// Undoes the removal of one contiguous run of global indices that began at `first_removed` (the
// trims and the crop): every listed segment gets its run back at the place it was taken from,
// and every dropped segment is re-created at its old index. Nothing happens when both the counts
// and the dropped list are empty (the apply changed nothing). Either restores all of it or throws
// std::bad_alloc with the track as it was.
void restore_contiguous_run(Track& track, std::uint64_t first_removed, const std::vector<TrackPoint>& removed,
                            const std::vector<SegmentCount>& counts, const std::vector<std::uint64_t>& dropped);

// Removes every empty segment, as drop_empty_segments, into `dropped`, which must have room for
// an index per segment: then nothing allocates.
void drop_empty_segments_into(Track& track, std::vector<std::uint64_t>& dropped) noexcept;

}  // namespace km::editing_detail
