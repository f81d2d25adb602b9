/*
 * Flattens a track's segments into one list of points, in segment order.
 */
#include "commands/track_data.h"

#include "prefault/memory_advice.h"

namespace km {

TrackPointData point_data(const TrackPoint& p) {
  return TrackPointData{p.lat, p.lon, p.elevation, p.heart_rate, p.cadence, p.power, p.speed, p.temperature, p.time};
}

std::vector<TrackPointData> to_track_point_data(const Track& track) {
  std::vector<TrackPointData> out;
  out.reserve(count_points(track));
  // The advice comes after the single allocation and before the first write, so it covers the
  // buffer that the loop then fills.
  advise_huge_pages(out.data(), out.capacity() * sizeof(TrackPointData));
  for (const auto& segment : track.segments) {
    for (const auto& p : segment.points) {
      out.push_back(point_data(p));
    }
  }
  return out;
}

}  // namespace km
