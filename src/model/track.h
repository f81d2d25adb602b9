#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/extension_texts.h"
#include "model/optional_real.h"
#include "model/time_value.h"

namespace km {

// Plain values: copying a Track copies everything inside it. Whoever holds a Track owns it.
// An optional text may be present and empty; that is a different value from absent.

struct TrackPoint {
  double lat = 0.0;  // degrees, no range check
  double lon = 0.0;
  OptionalReal elevation;    // metres
  OptionalReal temperature;  // degrees Celsius
  OptionalReal speed;        // metres per second
  std::optional<TimeValue> time;
  std::optional<std::uint16_t> heart_rate;  // beats per minute
  std::optional<std::uint16_t> cadence;     // revolutions per minute
  std::optional<std::uint16_t> power;       // watts
  ExtensionTexts unknown_extensions;

  friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

// A million points are a hundred megabytes of model, all of it mapped in fresh as a file is read:
// every word of a point counts.
static_assert(sizeof(TrackPoint) <= 80);

// A file may write a coordinate as "NaN" or past a double's range; such a point has no place, so
// it measures no distance and takes part in no comparison of places.
inline bool has_position(const TrackPoint& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); }

struct TrackSegment {
  std::vector<TrackPoint> points;

  friend bool operator==(const TrackSegment&, const TrackSegment&) = default;
};

// The only key in use is kFitSkippedRecordsProperty; nothing iterates the map.
using PropertyMap = std::unordered_map<std::string, std::string>;

inline constexpr const char* kFitSkippedRecordsProperty = "fit_skipped_records";

struct TrackMetadata {
  std::optional<std::string> name;
  std::optional<std::string> activity_type;
  std::optional<std::string> description;
  std::optional<TimeValue> time;  // the start time the file states
  std::optional<std::string> creator;
  PropertyMap properties;

  friend bool operator==(const TrackMetadata&, const TrackMetadata&) = default;
};

struct Track {
  TrackMetadata metadata;
  std::vector<TrackSegment> segments;     // file order; may hold empty segments
  std::optional<std::string> source_path;  // set by the import dispatch only
  std::vector<std::string> extensions;

  friend bool operator==(const Track&, const Track&) = default;
};

// Pointers to every point in global point index order (element i is point i). Valid while the
// Track is neither changed nor moved.
std::vector<const TrackPoint*> collect_point_refs(const Track& track);
std::vector<TrackPoint*> collect_point_refs(Track& track);

// Total number of points over all segments.
std::size_t count_points(const Track& track);

}  // namespace km
