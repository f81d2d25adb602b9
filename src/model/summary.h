#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/track.h"

namespace km {

// What the file list shows of one open track.
struct TrackSummary {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> activity_type;
  std::optional<std::string> start_time;         // RFC 3339 of the first timed point
  std::optional<double> duration_seconds;        // present only when above 0
  std::optional<double> distance_meters;         // present only when above 0
  std::uint64_t point_count = 0;
  std::uint64_t segment_count = 0;
  bool has_heart_rate = false;
  bool has_power = false;
  bool has_cadence = false;
  bool has_elevation = false;
  bool has_temperature = false;
  bool has_speed = false;
  std::optional<std::string> source_path;
  std::uint64_t skipped_fit_records = 0;
  std::optional<std::string> own_start_time;     // RFC 3339 of the metadata's start time, which the edit sets

  friend bool operator==(const TrackSummary&, const TrackSummary&) = default;
};

// Never fails. Walks the points once; copies only the short texts.
TrackSummary build_track_summary(const Track& track, const std::string& id);

// "fit_skipped_records" read as "+"? digits up to 2^64-1; anything else (or no key) gives 0.
std::uint64_t read_skipped_fit_records(const PropertyMap& properties);

}  // namespace km
