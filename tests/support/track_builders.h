/*
 * Builds tracks from the inside out: `utc` gives times, `point` places them, and `segment` and
 * `track` wrap the results. `long_track` uses the same helpers to make input of a chosen size with
 * predictable values.
 */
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

// One segment of `count` timed points a second apart, with heart rate and elevation: about 27
// bytes of FIT records per point.
inline Track long_track(std::size_t count) {
  Track t;
  t.segments.emplace_back();
  const TimeValue start = utc(2024, 5, 1, 6);
  for (std::size_t i = 0; i < count; ++i) {
    // Point 100 lies at latitude 46.201, 100 seconds after the start.
    TrackPoint p = point(46.2 + static_cast<double>(i) * 1e-5, 6.1, start.plus_seconds(static_cast<std::int64_t>(i)));
    // Cycles through 100 to 179, so point 80 is back at 100; elevation likewise repeats 400 to 449
    // every 50 points.
    p.heart_rate = static_cast<std::uint16_t>(100 + i % 80);
    p.elevation = 400.0 + static_cast<double>(i % 50);
    t.segments.back().points.push_back(p);
  }
  return t;
}

}  // namespace km::test
