#pragma once

#include <cstddef>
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
//
// A long document's points are read in stretches side by side, on threads beside the caller's;
// the outcome is the same as reading it in one go.
Result<Track> read_gpx(std::string_view bytes);

// read_gpx with the points between the first point's end tag and the last one's read in up to
// `stretches` stretches of `least_bytes` or more, whatever the document's size: read_gpx's own
// choice is a stretch for each processor, of some megabytes at least. Same outcome.
Result<Track> read_gpx_in_stretches(std::string_view bytes, std::size_t stretches, std::size_t least_bytes);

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
