#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/time_value.h"
#include "model/track.h"

namespace km {

// One track point as the map and the charts draw it; the point's extension texts are left out.
// `timestamp` travels as its format_rfc3339 text (records.h); it is held as a time so that
// building a million of these allocates no texts.
struct TrackPointData {
  double lat = 0.0;
  double lon = 0.0;
  std::optional<double> elevation;
  std::optional<std::uint16_t> heart_rate;
  std::optional<std::uint16_t> cadence;
  std::optional<std::uint16_t> power;
  std::optional<double> speed;
  std::optional<double> temperature;
  std::optional<TimeValue> timestamp;

  friend bool operator==(const TrackPointData&, const TrackPointData&) = default;
};

// The point as the map and the charts see it.
TrackPointData point_data(const TrackPoint& point);

// Element i is the point with global point index i; a track without points gives an empty list.
std::vector<TrackPointData> to_track_point_data(const Track& track);

}  // namespace km
