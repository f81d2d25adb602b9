#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "model/track.h"

namespace km::test {

inline TimeValue utc(std::int64_t y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
                     std::uint32_t ns = 0) {
  return TimeValue::from_civil({y, mo, d, h, mi, s, ns}).value();
}

inline TrackPoint point(double lat, double lon, std::optional<TimeValue> time = std::nullopt) {
  TrackPoint p;
  p.lat = lat;
  p.lon = lon;
  p.time = time;
  return p;
}

inline TrackSegment segment(std::initializer_list<TrackPoint> points) { return TrackSegment{points}; }

inline Track track(std::initializer_list<TrackSegment> segments) {
  Track t;
  t.segments = segments;
  return t;
}

}  // namespace km::test
