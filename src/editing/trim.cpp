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
  std::vector<TrackPoint> taken(std::make_move_iterator(begin), std::make_move_iterator(end));
  points.erase(begin, end);
  return taken;
}

std::vector<std::uint64_t> drop_empty_segments(Track& track) {
  std::vector<std::uint64_t> dropped;
  auto& segments = track.segments;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].points.empty()) {
      dropped.push_back(i);
      continue;
    }
    if (kept != i) segments[kept] = std::move(segments[i]);
    ++kept;
  }
  segments.resize(kept);
  return dropped;
}

void apply_trim_start(Track& track, TrimStart& edit) {
  edit.removed.clear();
  edit.segment_counts.clear();
  std::vector<std::vector<TrackPoint>> runs;
  std::uint64_t remaining = edit.cut_index;
  for (std::size_t i = 0; i < track.segments.size() && remaining > 0; ++i) {
    auto& segment = track.segments[i];
    const std::uint64_t k = std::min<std::uint64_t>(segment.points.size(), remaining);
    runs.push_back(collect_drained_points(segment, 0, static_cast<std::size_t>(k)));
    edit.segment_counts.push_back({i, k});
    remaining -= k;
  }
  edit.removed = editing_detail::join_runs(std::move(runs));
  edit.dropped_segments = drop_empty_segments(track);
}

void revert_trim_start(Track& track, const TrimStart& edit) {
  editing_detail::restore_contiguous_run(track, 0, edit.removed, edit.segment_counts, edit.dropped_segments);
}

void apply_trim_end(Track& track, TrimEnd& edit) {
  edit.removed.clear();
  edit.segment_counts.clear();
  edit.dropped_segments.clear();
  const std::uint64_t total = count_points(track);
  // Written as cut_index >= total - 1 so that cut_index 2^64 - 1 cannot wrap into "remove all".
  if (total == 0 || edit.cut_index >= total - 1) return;
  std::uint64_t remaining = total - (edit.cut_index + 1);

  std::vector<std::pair<std::size_t, std::vector<TrackPoint>>> taken;
  for (std::size_t i = track.segments.size(); i-- > 0 && remaining > 0;) {
    auto& segment = track.segments[i];
    const std::size_t n = segment.points.size();
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining));
    taken.emplace_back(i, collect_drained_points(segment, n - k, k));
    remaining -= k;
  }
  std::vector<std::vector<TrackPoint>> runs;
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    edit.segment_counts.push_back({it->first, it->second.size()});
    runs.push_back(std::move(it->second));
  }
  edit.removed = editing_detail::join_runs(std::move(runs));
  edit.dropped_segments = drop_empty_segments(track);
}

void revert_trim_end(Track& track, const TrimEnd& edit) {
  if (edit.segment_counts.empty() && edit.dropped_segments.empty()) return;
  // The run began right after the cut point, which is the last point left by the apply.
  const std::uint64_t first_removed = count_points(track);
  editing_detail::restore_contiguous_run(track, first_removed, edit.removed, edit.segment_counts,
                                         edit.dropped_segments);
}

}  // namespace km
