#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error/result.h"
#include "model/stretch_sink.h"
#include "model/track.h"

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

// One FIT timestamp (whole seconds since 1989-12-31T00:00:00Z, sub-seconds dropped) per point, in
// order; or the ExportError of the first point that has no time or lies outside 0..4294967294.
Result<std::vector<std::uint32_t>> to_fit_timestamps(const std::vector<const TrackPoint*>& points);

// Degrees to semicircles, rounded half away from zero: 180 and -180 both give -2147483648, and
// results are capped at 2147483646. Callers check the range first; outside ±180 the result
// saturates, and NaN gives 0.
std::int32_t to_semicircles(double degrees);

}  // namespace km
