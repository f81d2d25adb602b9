/*
 * Trims a track from either end and can put the removed points back. Each apply only works out
 * which points go, as a count and a first position per visited segment; cut_runs then takes them
 * out and keep_cut stores the result in the edit. A revert reads that stored data and hands it to
 * restore_contiguous_run, so it needs the track exactly as the apply left it.
 */
#include "editing/trim.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "editing/segment_layout.h"

namespace km {

std::vector<TrackPoint> collect_drained_points(TrackSegment& segment, std::size_t first, std::size_t count) {
  auto& points = segment.points;
  const auto begin = points.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = begin + static_cast<std::ptrdiff_t>(count);
  // The new vector is allocated before any point moves, so running out of memory here leaves the
  // segment intact.
  std::vector<TrackPoint> taken(std::make_move_iterator(begin), std::make_move_iterator(end));
  points.erase(begin, end);
  return taken;
}

std::vector<std::uint64_t> drop_empty_segments(Track& track) {
  std::vector<std::uint64_t> dropped;
  // At most one index per segment, so this reserves enough before the track is touched.
  dropped.reserve(track.segments.size());
  editing_detail::drop_empty_segments_into(track, dropped);
  return dropped;
}

void apply_trim_start(Track& track, TrimStart& edit) {
  std::vector<SegmentCount> counts;
  std::uint64_t remaining = edit.cut_index;
  for (std::size_t i = 0; i < track.segments.size() && remaining > 0; ++i) {
    // With segment sizes 3, 0, 4 and cut_index 5, the counts are 3, 0 and 2. A cut_index past the
    // last point takes every point.
    const std::uint64_t k = std::min<std::uint64_t>(track.segments[i].points.size(), remaining);
    counts.push_back({i, k});
    remaining -= k;
  }
  // A start trim takes points from the front of each visited segment, hence position 0 throughout.
  const std::vector<std::uint64_t> firsts(counts.size(), 0);
  editing_detail::keep_cut(edit, editing_detail::cut_runs(track, std::move(counts), firsts));
}

void revert_trim_start(Track& track, const TrimStart& edit) {
  editing_detail::restore_contiguous_run(track, 0, edit.removed, edit.segment_counts, edit.dropped_segments);
}

void apply_trim_end(Track& track, TrimEnd& edit) {
  const std::uint64_t total = count_points(track);
  // Written as cut_index >= total - 1 so that cut_index 2^64 - 1 cannot wrap into "remove all".
  if (total == 0 || edit.cut_index >= total - 1) {
    editing_detail::keep_cut(edit, {});
    return;
  }
  std::uint64_t remaining = total - (edit.cut_index + 1);

  std::size_t visited = 0;
  // Walks backwards only to learn how many segments the cut reaches, so that both lists can be
  // sized once and still end up ascending.
  for (std::size_t i = track.segments.size(); i-- > 0 && remaining > 0; ++visited)
    remaining -= std::min<std::uint64_t>(track.segments[i].points.size(), remaining);
  std::vector<SegmentCount> counts(visited);
  std::vector<std::uint64_t> firsts(visited);
  remaining = total - (edit.cut_index + 1);
  for (std::size_t v = visited, i = track.segments.size(); v-- > 0;) {
    const std::uint64_t n = track.segments[--i].points.size();
    const std::uint64_t k = std::min<std::uint64_t>(n, remaining);
    counts[v] = {i, k};
    // The kept points come first, so the removed run starts behind them. Sizes 3 and 4 with
    // cut_index 1 remove 5 points: all 4 from position 0 of the second segment, then 1 from
    // position 2 of the first.
    firsts[v] = n - k;
    remaining -= k;
  }
  editing_detail::keep_cut(edit, editing_detail::cut_runs(track, std::move(counts), firsts));
}

void revert_trim_end(Track& track, const TrimEnd& edit) {
  // An apply that changed nothing leaves both lists empty.
  if (edit.segment_counts.empty() && edit.dropped_segments.empty()) return;
  // The run began right after the cut point, which is the last point left by the apply.
  const std::uint64_t first_removed = count_points(track);
  editing_detail::restore_contiguous_run(track, first_removed, edit.removed, edit.segment_counts,
                                         edit.dropped_segments);
}

}  // namespace km
