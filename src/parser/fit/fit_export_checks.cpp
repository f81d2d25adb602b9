#include "parser/fit/fit_export_checks.h"

#include "parser/fit/fit_encoder.h"
#include "parser/fit/fit_writer.h"

namespace km {

Result<std::uint32_t> to_fit_timestamp(const TrackPoint& point) {
  if (!point.time) {
    return export_error("FIT activity export requires a timestamp on every point. Export as GPX instead.");
  }
  const std::int64_t t = point.time->unix_seconds() - fit::kEpochUnixSeconds;
  if (t < 0 || t > std::int64_t{fit::kMaxTimestamp}) return export_error("A timestamp is outside the FIT date range");
  return static_cast<std::uint32_t>(t);
}

Result<FitExportTimes> check_fit_times(const Track& track) {
  // A missing or out-of-range time anywhere outranks a disorder earlier in the track. The stamps
  // are recomputed where they are written rather than kept in a list per point.
  FitExportTimes times;
  bool in_order = true;
  for (const TrackSegment& segment : track.segments) {
    for (const TrackPoint& p : segment.points) {
      // The same checks as to_fit_timestamp, which gives the error when one fails.
      if (!p.time) return to_fit_timestamp(p).error();
      const std::int64_t wide = p.time->unix_seconds() - fit::kEpochUnixSeconds;
      if (wide < 0 || wide > std::int64_t{fit::kMaxTimestamp}) return to_fit_timestamp(p).error();
      const auto t = static_cast<std::uint32_t>(wide);
      if (times.point_count == 0) times.first = t;
      if (times.point_count > 0 && t < times.last) in_order = false;
      times.last = t;
      ++times.point_count;
    }
  }
  if (times.point_count == 0) return export_error("Cannot export an empty track as FIT");
  if (!in_order) return export_error("FIT activity export requires timestamps in chronological order");
  return times;
}

}  // namespace km
