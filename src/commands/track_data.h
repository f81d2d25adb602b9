#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/time_value.h"
#include "model/track.h"

namespace km {

// One track point as the map and the charts draw it; the point's extension texts are left out.
// Field order is the order of the JSON keys. `timestamp` is written as its format_rfc3339 text;
// it is held as a time so that building a million of these allocates no texts.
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

// Element i is the point with global point index i; a track without points gives an empty list.
std::vector<TrackPointData> to_track_point_data(const Track& track);

// Appends the JSON array of the points: compact, all nine keys in field order, null for an
// absent value and for a float that is not finite; floats in their shortest round-trip form.
void append_track_point_data_json(std::string& out, const std::vector<TrackPointData>& points);
std::string track_point_data_to_json(const std::vector<TrackPointData>& points);

}  // namespace km
