#include "editing/remove.h"

#include <algorithm>
#include <utility>

#include "editing/trim.h"

namespace km {

void apply_remove_points(Track& track, RemovePoints& edit) {
  edit.removed_at.clear();
  edit.segment_sizes.clear();
  edit.segment_sizes.reserve(track.segments.size());
  for (const auto& segment : track.segments) edit.segment_sizes.push_back(segment.points.size());

  std::vector<std::uint64_t> sorted = edit.indices;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  edit.removed_at.reserve(static_cast<std::size_t>(
      std::lower_bound(sorted.begin(), sorted.end(), count_points(track)) - sorted.begin()));

  // One compaction pass per segment that loses points, rather than one erase per point.
  auto next = sorted.begin();
  std::uint64_t v = 0;
  for (auto& segment : track.segments) {
    if (next == sorted.end()) break;
    auto& points = segment.points;
    const std::uint64_t w = v + points.size();
    if (*next < w) {
      std::size_t kept = 0;
      for (std::size_t j = 0; j < points.size(); ++j) {
        if (next != sorted.end() && *next == v + j) {
          edit.removed_at.push_back({*next, std::move(points[j])});
          ++next;
          continue;
        }
        if (kept != j) points[kept] = std::move(points[j]);
        ++kept;
      }
      points.resize(kept);
    }
    v = w;
  }
  drop_empty_segments(track);
}

namespace {

// Undo data without the segment sizes: each point goes in front of the point that now holds its
// index, or behind the last point.
void insert_by_global_index(Track& track, const std::vector<RemovedPoint>& removed_at) {
  for (const auto& removed : removed_at) {
    if (track.segments.empty()) track.segments.emplace_back();
    std::uint64_t v = 0;
    std::size_t s = 0;
    for (; s + 1 < track.segments.size(); ++s) {
      const std::uint64_t w = v + track.segments[s].points.size();
      if (removed.index < w) break;
      v = w;
    }
    auto& points = track.segments[s].points;
    const std::uint64_t local = removed.index >= v ? removed.index - v : 0;
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(local, points.size()));
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(at), removed.point);
  }
}

}  // namespace

void revert_remove_points(Track& track, const RemovePoints& edit) {
  if (edit.segment_sizes.empty()) {
    insert_by_global_index(track, edit.removed_at);
    return;
  }
  std::vector<TrackSegment> current = std::move(track.segments);
  std::vector<TrackSegment> restored;
  restored.reserve(edit.segment_sizes.size());
  std::size_t next_current = 0;
  std::size_t r = 0;
  std::uint64_t v = 0;
  for (const std::uint64_t size : edit.segment_sizes) {
    const std::uint64_t w = v + size;
    const std::size_t r_begin = r;
    while (r < edit.removed_at.size() && edit.removed_at[r].index < w) ++r;

    TrackSegment segment;
    // A segment that kept points survived the apply; the others were dropped by it.
    if (size > r - r_begin && next_current < current.size()) segment = std::move(current[next_current++]);
    if (r != r_begin) {
      std::vector<TrackPoint>& kept = segment.points;
      std::vector<TrackPoint> merged;
      merged.reserve(kept.size() + (r - r_begin));
      std::size_t k = 0;
      for (std::size_t q = r_begin; q < r; ++q) {
        const std::uint64_t local = edit.removed_at[q].index - std::min(edit.removed_at[q].index, v);
        while (merged.size() < local && k < kept.size()) merged.push_back(std::move(kept[k++]));
        merged.push_back(edit.removed_at[q].point);
      }
      while (k < kept.size()) merged.push_back(std::move(kept[k++]));
      segment.points = std::move(merged);
    }
    restored.push_back(std::move(segment));
    v = w;
  }
  // What the undo data does not account for (it belongs to another track state) stays behind.
  for (; next_current < current.size(); ++next_current) restored.push_back(std::move(current[next_current]));
  for (; r < edit.removed_at.size(); ++r) {
    if (restored.empty()) restored.emplace_back();
    restored.back().points.push_back(edit.removed_at[r].point);
  }
  track.segments = std::move(restored);
}

}  // namespace km
