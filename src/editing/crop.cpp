#include "editing/crop.h"

#include <utility>

#include "editing/segment_layout.h"

namespace km {

void apply_crop(Track& track, Crop& edit) {
  edit.removed.clear();
  edit.segment_counts.clear();
  edit.dropped_segments.clear();
  if (edit.end_index < edit.start_index) return;

  std::vector<std::uint64_t> firsts;  // local position of each pair's run
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < track.segments.size(); ++i) {
    const std::uint64_t n = track.segments[i].points.size();
    const std::uint64_t w = v + n;
    if (edit.end_index >= v && edit.start_index < w) {
      const std::uint64_t first = edit.start_index >= v ? edit.start_index - v : 0;
      const std::uint64_t local_end = edit.end_index - v;
      const std::uint64_t stop = local_end < n ? local_end + 1 : n;
      if (stop != first) {
        edit.segment_counts.push_back({i, stop - first});
        firsts.push_back(first);
      }
    }
    if (edit.end_index < w) break;
    v = w;
  }

  // Runs are taken from the back so that no run still to come moves.
  std::vector<std::vector<TrackPoint>> runs(edit.segment_counts.size());
  for (std::size_t p = edit.segment_counts.size(); p-- > 0;) {
    const auto& pair = edit.segment_counts[p];
    runs[p] = collect_drained_points(track.segments[static_cast<std::size_t>(pair.segment_index)],
                                     static_cast<std::size_t>(firsts[p]), static_cast<std::size_t>(pair.count));
  }
  edit.removed = editing_detail::join_runs(std::move(runs));
  edit.dropped_segments = drop_empty_segments(track);
}

void revert_crop(Track& track, const Crop& edit) {
  editing_detail::restore_contiguous_run(track, edit.start_index, edit.removed, edit.segment_counts,
                                         edit.dropped_segments);
}

}  // namespace km
