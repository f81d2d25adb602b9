/*
 * Turns an inclusive range of global indices into one local run per segment, which shared helpers
 * cut and restore.
 */
#include "editing/crop.h"

#include <utility>

#include "editing/segment_layout.h"

namespace km {

void apply_crop(Track& track, Crop& edit) {
  if (edit.end_index < edit.start_index) {
    editing_detail::keep_cut(edit, {});
    return;
  }
  std::vector<SegmentCount> counts;
  std::vector<std::uint64_t> firsts;  // local position of each pair's run
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < track.segments.size(); ++i) {
    const std::uint64_t n = track.segments[i].points.size();
    const std::uint64_t w = v + n;
    // Cropping 3 to 6 from segments of 5 and 4 points takes local 3 to 4, then local 0 to 1.
    if (edit.end_index >= v && edit.start_index < w) {
      const std::uint64_t first = edit.start_index >= v ? edit.start_index - v : 0;
      const std::uint64_t local_end = edit.end_index - v;
      // Comparing before adding 1 keeps a huge `end_index` from overflowing.
      const std::uint64_t stop = local_end < n ? local_end + 1 : n;
      // Equal for an empty segment inside the range, which must not record a count of 0.
      if (stop != first) {
        counts.push_back({i, stop - first});
        firsts.push_back(first);
      }
    }
    if (edit.end_index < w) break;
    v = w;
  }
  editing_detail::keep_cut(edit, editing_detail::cut_runs(track, std::move(counts), firsts));
}

void revert_crop(Track& track, const Crop& edit) {
  editing_detail::restore_contiguous_run(track, edit.start_index, edit.removed, edit.segment_counts,
                                         edit.dropped_segments);
}

}  // namespace km
