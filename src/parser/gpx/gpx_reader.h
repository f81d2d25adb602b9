#pragma once

#include <optional>
#include <string_view>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The whole content of a GPX file as one Track, or a ParseError; never a partial track.
//
// Every trkseg of every trk of the document, in the order of their end tags, becomes one segment
// (empty ones too); routes, waypoints and unknown elements are passed over. The elements of the
// GPX vocabulary are those in the namespace of the document element, whatever it is. A value
// that does not read becomes absent, and a missing or unreadable lat or lon becomes 0.0. The
// ParseError messages are "Empty input", "XML error: ...", "UTF-8 error: ..." (bad bytes or an
// entity other than the predefined ones in text that feeds a value) and the three that begin
// "Not a valid GPX file: ". The result has no source_path and no extensions.
Result<Track> read_gpx(std::string_view bytes);

// Which value the next text of the document feeds.
enum class GpxTextField {
  None,
  Name,
  Type,
  Desc,
  Elevation,
  PointTime,
  MetadataTime,
  HeartRate,
  Cadence,
  Temperature,
  Speed,
  Power,
};

// The channel named by an extension element's local name (exact, case-sensitive): hr and
// heartrate, cad and cadence, temp and atemp, speed, power; None for any other name.
GpxTextField map_extension_element(std::string_view local_name);

}  // namespace km
