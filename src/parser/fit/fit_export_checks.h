#pragma once

// The checks a track passes before any of its FIT file is written. Internal to the FIT writer.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "error/result.h"
#include "model/track.h"
#include "parser/fit/fit_wire.h"

namespace km {

// What the checks leave for the writing: the number of points and the timestamps of the first
// and the last point (FIT seconds).
struct FitExportTimes {
  std::size_t point_count = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// The ExportError of the first failing check, in this order: every point has a time in the FIT
// range (to_fit_timestamp's error for the first that has not, wherever it stands), the track has
// a point, and no time is earlier than the one before it.
Result<FitExportTimes> check_fit_times(const Track& track);

// The FIT timestamp of a point of a track that check_fit_times passed.
inline std::uint32_t checked_fit_timestamp(const TrackPoint& p) {
  return static_cast<std::uint32_t>(p.time->unix_seconds() - fit::kEpochUnixSeconds);
}

// A position a FIT record holds: finite, the latitude within ±90 and the longitude within ±180.
inline bool valid_fit_position(const TrackPoint& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= 90.0 && std::fabs(p.lon) <= 180.0;
}

}  // namespace km
