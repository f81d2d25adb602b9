/*
 * Walks a track's segments in file order, either to count the points or to list pointers to them.
 */
#include "model/track.h"

namespace km {
namespace {

// Serves both overloads, with T deduced as const or not; counting first lets the vector be
// reserved at its final size.
template <typename Ref, typename T>
std::vector<Ref> collect(T& track) {
  std::vector<Ref> refs;
  refs.reserve(count_points(track));
  for (auto& segment : track.segments)
    for (auto& point : segment.points) refs.push_back(&point);
  return refs;
}

}  // namespace

std::vector<const TrackPoint*> collect_point_refs(const Track& track) {
  return collect<const TrackPoint*>(track);
}

std::vector<TrackPoint*> collect_point_refs(Track& track) { return collect<TrackPoint*>(track); }

std::size_t count_points(const Track& track) {
  std::size_t n = 0;
  for (const auto& segment : track.segments) n += segment.points.size();
  return n;
}

}  // namespace km
