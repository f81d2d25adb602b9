#include "parser/fit_distance.h"

#include <functional>
#include <system_error>

namespace km {
namespace {

// From this many points on, the legs of the last 45% of the points are measured on the side.
constexpr std::size_t kLegsAheadMinPoints = 100000;
constexpr std::size_t legs_ahead_from(std::size_t points) { return points - points / 20 * 9; }

// The length of the leg ending at each point from the `from`th on (0 for a segment's first
// point), in point order: the same values as measuring each leg where the point is written.
std::vector<double> leg_lengths_from(const std::vector<TrackSegment>& segments, std::size_t from,
                                     std::size_t count) {
  std::vector<double> legs;
  legs.reserve(count - from);
  std::size_t k = 0;
  for (const TrackSegment& segment : segments) {
    const std::size_t n = segment.points.size();
    if (k + n <= from) {
      k += n;
      continue;
    }
    std::size_t i = from > k ? from - k : 0;
    GeoPosition previous;
    if (i > 0) previous = geo_position(segment.points[i - 1].lon, segment.points[i - 1].lat);
    for (; i < n; ++i) {
      const GeoPosition here = geo_position(segment.points[i].lon, segment.points[i].lat);
      legs.push_back(i == 0 ? 0.0 : haversine_distance(kEarthRadiusMeters, previous, here));
      previous = here;
    }
    k += n;
  }
  return legs;
}

}  // namespace

FitDistance::FitDistance(const Track& track, std::size_t point_count) : ahead_from_(point_count) {
  if (point_count < kLegsAheadMinPoints) return;
  try {
    const std::size_t from = legs_ahead_from(point_count);
    ahead_ = std::async(std::launch::async, leg_lengths_from, std::cref(track.segments), from, point_count);
    ahead_from_ = from;
  } catch (const std::system_error&) {
  }
}

}  // namespace km
