/*
 * Splits one track into two by copying its points. split_track_at turns away an index that would
 * leave the second part empty, gets two shells from part_shell, then walks the source segments
 * with a running global index to fill them. Each shell has a single segment, so the source's
 * segment boundaries are not kept.
 */
#include "editing/split.h"

#include <charconv>
#include <string>

namespace km {
namespace {

std::string decimal(std::uint64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

Track part_shell(const Track& source, const char* suffix) {
  Track part;
  part.metadata = source.metadata;
  part.metadata.name = source.metadata.name.value_or("Track") + suffix;
  part.source_path = source.source_path;
  part.extensions = source.extensions;
  part.segments.emplace_back();
  return part;
}

}  // namespace

Result<SplitParts> split_track_at(const Track& track, std::uint64_t split_index) {
  const std::uint64_t total = count_points(track);
  if (total < 2) return AppError::edit("Cannot split a track with 1 or fewer points");
  // The minimum of two points keeps total - 1 from wrapping. With 5 points the largest accepted
  // index is 3, leaving one point for the second part.
  if (split_index >= total - 1) {
    return AppError::edit("Split index " + decimal(split_index) + " is too large for track with " + decimal(total) +
                          " points");
  }

  SplitParts parts{part_shell(track, " (Part 1)"), part_shell(track, " (Part 2)")};
  auto& first = parts.first.segments.front().points;
  auto& second = parts.second.segments.front().points;
  first.reserve(static_cast<std::size_t>(split_index + 1));
  second.reserve(static_cast<std::size_t>(total - split_index - 1));
  std::uint64_t global = 0;
  for (const auto& segment : track.segments) {
    const std::uint64_t n = segment.points.size();
    const auto begin = segment.points.begin();
    if (global + n <= split_index + 1) {
      first.insert(first.end(), begin, segment.points.end());
    } else if (global > split_index) {
      second.insert(second.end(), begin, segment.points.end());
    } else {
      // With segments of 3 and 4 points and split index 4, the second segment starts at global 3,
      // so the cut is at 4 + 1 - 3 = 2: two points go to each part.
      const auto cut = begin + static_cast<std::ptrdiff_t>(split_index + 1 - global);
      first.insert(first.end(), begin, cut);
      second.insert(second.end(), cut, segment.points.end());
    }
    global += n;
  }
  // front() is valid because the index check leaves `second` at least one point.
  if (second.front().time) parts.second.metadata.time = second.front().time;
  return parts;
}

}  // namespace km
