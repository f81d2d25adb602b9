#include "editing/remove.h"

#include <algorithm>
#include <utility>

#include "editing/segment_layout.h"
#include "editing/trim.h"

namespace km {

void apply_remove_points(Track& track, RemovePoints& edit) {
  // The undo data is built aside and goes into the edit only once the track has changed, and
  // everything the change needs is allocated before it: an apply that finds no memory leaves the
  // track and the edit as they were.
  std::vector<std::uint64_t> sizes;
  sizes.reserve(track.segments.size());
  for (const auto& segment : track.segments) sizes.push_back(segment.points.size());

  std::vector<std::uint64_t> sorted = edit.indices;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  std::vector<RemovedPoint> removed_at;
  removed_at.reserve(static_cast<std::size_t>(
      std::lower_bound(sorted.begin(), sorted.end(), count_points(track)) - sorted.begin()));
  std::vector<std::uint64_t> dropped;
  dropped.reserve(track.segments.size());

  // From here on nothing allocates. One compaction pass per segment that loses points, rather
  // than one erase per point.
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
          removed_at.push_back({*next, std::move(points[j])});
          ++next;
          continue;
        }
        if (kept != j) points[kept] = std::move(points[j]);
        ++kept;
      }
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(kept), points.end());
    }
    v = w;
  }
  editing_detail::drop_empty_segments_into(track, dropped);
  edit.removed_at = std::move(removed_at);
  edit.segment_sizes = std::move(sizes);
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
    // Rare undo data: put back on a copy, which replaces the track once it is whole.
    Track restored = track;
    insert_by_global_index(restored, edit.removed_at);
    track = std::move(restored);
    return;
  }
  // One restored segment: the surviving one it continues (if any), and the removed points that
  // go back into it, [r_begin, r_tail) each at its index and [r_tail, r_end) behind the rest.
  struct Step {
    bool survived = false;
    std::size_t from = 0;
    std::uint64_t first_index = 0;  // global index of its first point
    std::size_t r_begin = 0, r_tail = 0, r_end = 0;
    std::vector<TrackPoint> copies;
    std::vector<TrackPoint> merged;
  };
  std::vector<TrackSegment>& current = track.segments;
  const auto& removed_at = edit.removed_at;
  std::vector<Step> steps;
  steps.reserve(edit.segment_sizes.size() + current.size() + 1);
  std::size_t next_current = 0;
  std::size_t r = 0;
  std::uint64_t v = 0;
  for (const std::uint64_t size : edit.segment_sizes) {
    const std::uint64_t w = v + size;
    Step& step = steps.emplace_back();
    step.first_index = v;
    step.r_begin = r;
    while (r < removed_at.size() && removed_at[r].index < w) ++r;
    step.r_tail = step.r_end = r;
    // A segment that kept points survived the apply; the others were dropped by it.
    if (size > r - step.r_begin && next_current < current.size()) {
      step.survived = true;
      step.from = next_current++;
    }
    v = w;
  }
  // What the undo data does not account for (it belongs to another track state) stays behind.
  for (; next_current < current.size(); ++next_current) {
    Step& step = steps.emplace_back();
    step.survived = true;
    step.from = next_current;
    step.r_begin = step.r_tail = step.r_end = r;
  }
  if (r < removed_at.size()) {
    if (steps.empty()) steps.emplace_back().r_begin = r;
    Step& last = steps.back();
    if (last.r_begin == last.r_end) last.r_begin = last.r_tail = r;
    last.r_end = removed_at.size();
  }
  for (Step& step : steps) {
    if (step.r_begin == step.r_end) continue;
    step.copies.reserve(step.r_end - step.r_begin);
    for (std::size_t q = step.r_begin; q < step.r_end; ++q) step.copies.push_back(removed_at[q].point);
    const std::size_t kept = step.survived ? current[step.from].points.size() : 0;
    step.merged.reserve(kept + step.copies.size());
  }
  std::vector<TrackSegment> restored;
  restored.reserve(steps.size());

  // From here on nothing allocates.
  for (Step& step : steps) {
    TrackSegment& segment = restored.emplace_back();
    if (step.survived) segment = std::move(current[step.from]);
    if (step.r_begin == step.r_end) continue;
    std::vector<TrackPoint>& kept = segment.points;
    std::size_t k = 0;
    for (std::size_t q = step.r_begin; q < step.r_tail; ++q) {
      const std::uint64_t local = removed_at[q].index - std::min(removed_at[q].index, step.first_index);
      while (step.merged.size() < local && k < kept.size()) step.merged.push_back(std::move(kept[k++]));
      step.merged.push_back(std::move(step.copies[q - step.r_begin]));
    }
    while (k < kept.size()) step.merged.push_back(std::move(kept[k++]));
    for (std::size_t q = step.r_tail; q < step.r_end; ++q) step.merged.push_back(std::move(step.copies[q - step.r_begin]));
    kept = std::move(step.merged);
  }
  track.segments = std::move(restored);
}

}  // namespace km
