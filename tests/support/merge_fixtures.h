#pragma once

// Small builders for the merging tests: times as offsets from one base instant.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "model/track.h"

namespace km::test {

inline constexpr std::int64_t kMergeBaseUnix = 1714543200;  // 2024-05-01T06:00:00Z

// The base instant plus `nanos` (may be negative).
inline TimeValue at_ns(std::int64_t nanos) {
  std::int64_t secs = nanos / 1000000000;
  std::int64_t rest = nanos % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    secs -= 1;
  }
  return TimeValue::from_unix(kMergeBaseUnix + secs, static_cast<std::uint32_t>(rest)).value();
}
inline TimeValue at_ms(std::int64_t millis) { return at_ns(millis * 1000000); }
inline TimeValue at_s(std::int64_t seconds) { return at_ns(seconds * 1000000000); }

// One segment of points at the given offsets in milliseconds (nullopt: untimed); point i sits at
// lat = i, lon = -i so positions tell points apart.
inline TrackSegment ms_segment(std::initializer_list<std::optional<std::int64_t>> offsets) {
  TrackSegment s;
  double i = 0;
  for (const auto& o : offsets) {
    TrackPoint p;
    p.lat = i;
    p.lon = -i;
    if (o) p.time = at_ms(*o);
    s.points.push_back(p);
    i += 1;
  }
  return s;
}

inline Track ms_track(std::initializer_list<std::optional<std::int64_t>> offsets) {
  Track t;
  t.segments.push_back(ms_segment(offsets));
  return t;
}

}  // namespace km::test
