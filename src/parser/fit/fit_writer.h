#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "error/result.h"
#include "model/track.h"
#include "parser/fit/fit_round.h"
#include "parser/sink/stretch_sink.h"

namespace km {

// The bytes of a FIT activity file for a Track, or an ExportError. Stretches of a large file go
// to `sink` (when not null) as they become final, and are in the returned bytes too; when the
// result is an ExportError, what was told makes no file and must be dropped.
Result<std::string> write_fit(const Track& track, StretchSink* sink = nullptr);

inline constexpr const char* kFitDescriptionWarning =
    "FIT export does not preserve the track description. Use GPX to keep it.";
inline constexpr const char* kFitExtensionsWarning =
    "FIT export does not preserve custom GPX extensions. Use GPX to keep them.";

// What a FIT file of the track would lose: its non-empty description, then any extension text of
// the track or of a point.
std::vector<std::string> fit_losses(const Track& track);

// The FIT timestamp of one point: whole seconds since 1989-12-31T00:00:00Z, sub-seconds dropped;
// or the ExportError for a point without a time or outside 0..4294967294.
Result<std::uint32_t> to_fit_timestamp(const TrackPoint& point);

// Degrees to semicircles, rounded half away from zero: 180 and -180 both give -2147483648, and
// results are capped at 2147483646. Callers check the range first; outside ±180 the result
// saturates, and NaN gives 0.
// Inline, since the record writer converts every coordinate.
inline std::int32_t to_semicircles(double degrees) {
  constexpr double kMin = -2147483648.0;
  constexpr double kMax = 2147483646.0;  // 2^31 - 1 is the sint32 invalid value
  if (degrees == 180.0) return std::numeric_limits<std::int32_t>::min();
  const double r = fit::round_half_away(degrees * 2147483648.0 / 180.0);
  if (std::isnan(r)) return 0;
  if (r <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (r >= kMax) return static_cast<std::int32_t>(kMax);
  return static_cast<std::int32_t>(r);
}

}  // namespace km
