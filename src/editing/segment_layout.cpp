#include "editing/segment_layout.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace km::editing_detail {

// The steps that commit an edit move points and segments into room reserved before: they cannot
// fail only because these moves cannot.
static_assert(std::is_nothrow_move_constructible_v<TrackPoint> && std::is_nothrow_move_assignable_v<TrackPoint>);
static_assert(std::is_nothrow_move_constructible_v<TrackSegment> && std::is_nothrow_move_assignable_v<TrackSegment>);

void drop_empty_segments_into(Track& track, std::vector<std::uint64_t>& dropped) noexcept {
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
  segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(kept), segments.end());
}

Cut cut_runs(Track& track, std::vector<SegmentCount> counts, const std::vector<std::uint64_t>& firsts) {
  Cut cut;
  std::size_t total = 0;
  for (const auto& c : counts) total += static_cast<std::size_t>(c.count);
  cut.removed.reserve(total);
  cut.dropped.reserve(track.segments.size());

  // From here on nothing allocates.
  for (std::size_t p = 0; p < counts.size(); ++p) {
    auto& points = track.segments[static_cast<std::size_t>(counts[p].segment_index)].points;
    const auto begin = points.begin() + static_cast<std::ptrdiff_t>(firsts[p]);
    const auto end = begin + static_cast<std::ptrdiff_t>(counts[p].count);
    for (auto it = begin; it != end; ++it) cut.removed.push_back(std::move(*it));
    points.erase(begin, end);
  }
  drop_empty_segments_into(track, cut.dropped);
  cut.counts = std::move(counts);
  return cut;
}

void restore_contiguous_run(Track& track, std::uint64_t first_removed, const std::vector<TrackPoint>& removed,
                            const std::vector<SegmentCount>& counts, const std::vector<std::uint64_t>& dropped) {
  if (counts.empty() && dropped.empty()) return;
  std::vector<TrackSegment>& current = track.segments;
  const std::size_t old_count = current.size() + dropped.size();

  // One restored segment: a dropped one re-created whole, or a current one with the copy of its
  // run to go in at `at` (and, when its points have no room for the run, a larger list).
  struct Step {
    bool was_dropped = false;
    std::size_t from = 0;  // index into `current`, unless dropped
    std::size_t at = 0;
    std::vector<TrackPoint> run;
    std::vector<TrackPoint> grown;
  };
  std::vector<Step> steps;
  steps.reserve(old_count);
  std::vector<TrackSegment> restored;
  restored.reserve(old_count);

  std::size_t next_current = 0;
  std::size_t next_dropped = 0;
  std::size_t next_count = 0;
  std::size_t run_offset = 0;
  std::uint64_t before = 0;  // points of the restored segments in front of the one being planned
  for (std::size_t i = 0; i < old_count; ++i) {
    const std::size_t run_begin = run_offset;
    if (next_count < counts.size() && counts[next_count].segment_index == i) {
      const std::size_t available = removed.size() - run_offset;
      run_offset += static_cast<std::size_t>(std::min<std::uint64_t>(counts[next_count].count, available));
      ++next_count;
    }
    Step& step = steps.emplace_back();
    step.run.assign(removed.begin() + static_cast<std::ptrdiff_t>(run_begin),
                    removed.begin() + static_cast<std::ptrdiff_t>(run_offset));
    std::size_t size = step.run.size();
    if (next_dropped < dropped.size() && dropped[next_dropped] == i) {
      ++next_dropped;
      step.was_dropped = true;
    } else if (next_current < current.size()) {
      step.from = next_current++;
      const auto& points = current[step.from].points;
      if (!step.run.empty()) {
        const std::uint64_t local = first_removed >= before ? first_removed - before : 0;
        step.at = static_cast<std::size_t>(std::min<std::uint64_t>(local, points.size()));
        if (points.capacity() - points.size() < step.run.size()) step.grown.reserve(points.size() + step.run.size());
      }
      size += points.size();
    } else {
      step.was_dropped = true;  // no segment left to take the run: it stands on its own
    }
    before += size;
  }

  // From here on nothing allocates: points and segments move into the room made above.
  for (Step& step : steps) {
    if (step.was_dropped) {
      TrackSegment& segment = restored.emplace_back();
      segment.points = std::move(step.run);
      continue;
    }
    std::vector<TrackPoint>& points = current[step.from].points;
    if (step.grown.capacity() != 0) {
      for (auto& p : points) step.grown.push_back(std::move(p));
      points.swap(step.grown);
    }
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(step.at), std::make_move_iterator(step.run.begin()),
                  std::make_move_iterator(step.run.end()));
    restored.push_back(std::move(current[step.from]));
  }
  // Segments the undo data does not account for (it belongs to another track state) stay behind.
  for (; next_current < current.size(); ++next_current) restored.push_back(std::move(current[next_current]));
  track.segments = std::move(restored);
}

}  // namespace km::editing_detail
