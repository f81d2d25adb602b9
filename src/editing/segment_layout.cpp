#include "editing/segment_layout.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace km::editing_detail {

std::vector<TrackPoint> join_runs(std::vector<std::vector<TrackPoint>>&& runs) {
  if (runs.size() == 1 && runs.front().capacity() == runs.front().size()) return std::move(runs.front());
  std::size_t total = 0;
  for (const auto& run : runs) total += run.size();
  std::vector<TrackPoint> joined;
  joined.reserve(total);
  for (auto& run : runs) joined.insert(joined.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
  return joined;
}

void restore_contiguous_run(Track& track, std::uint64_t first_removed, const std::vector<TrackPoint>& removed,
                            const std::vector<SegmentCount>& counts, const std::vector<std::uint64_t>& dropped) {
  if (counts.empty() && dropped.empty()) return;
  std::vector<TrackSegment> current = std::move(track.segments);
  const std::size_t old_count = current.size() + dropped.size();
  std::vector<TrackSegment> restored;
  restored.reserve(old_count);

  std::size_t next_current = 0;
  std::size_t next_dropped = 0;
  std::size_t next_count = 0;
  std::size_t run_offset = 0;
  std::uint64_t before = 0;  // points of the restored segments in front of the one being built
  for (std::size_t i = 0; i < old_count; ++i) {
    std::size_t run_begin = run_offset;
    std::size_t run_end = run_offset;
    if (next_count < counts.size() && counts[next_count].segment_index == i) {
      const std::size_t available = removed.size() - run_offset;
      run_end = run_offset + static_cast<std::size_t>(std::min<std::uint64_t>(counts[next_count].count, available));
      run_offset = run_end;
      ++next_count;
    }
    const auto run_first = removed.begin() + static_cast<std::ptrdiff_t>(run_begin);
    const auto run_last = removed.begin() + static_cast<std::ptrdiff_t>(run_end);

    TrackSegment segment;
    const bool was_dropped = next_dropped < dropped.size() && dropped[next_dropped] == i;
    if (was_dropped) {
      ++next_dropped;
      segment.points.assign(run_first, run_last);
    } else {
      if (next_current < current.size()) segment = std::move(current[next_current++]);
      if (run_first != run_last) {
        const std::uint64_t local = first_removed >= before ? first_removed - before : 0;
        const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(local, segment.points.size()));
        segment.points.insert(segment.points.begin() + static_cast<std::ptrdiff_t>(at), run_first, run_last);
      }
    }
    before += segment.points.size();
    restored.push_back(std::move(segment));
  }
  // Segments the undo data does not account for (it belongs to another track state) stay behind.
  for (; next_current < current.size(); ++next_current) restored.push_back(std::move(current[next_current]));
  track.segments = std::move(restored);
}

}  // namespace km::editing_detail
