#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "error/result.h"
#include "model/time_value.h"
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

// A decimal floating-point number, the whole text: optional sign, digits with an optional
// point and fraction (at least one digit), optional exponent; or inf, infinity or nan in any
// case, with an optional sign. No surrounding whitespace. The nearest double; a magnitude
// beyond the double range gives an infinity, one below it a zero. Empty when it does not read.
std::optional<double> read_gpx_number(std::string_view text);

// An optional "+" and one or more decimal digits, at most 65535. Empty otherwise.
std::optional<std::uint16_t> read_gpx_u16(std::string_view text);

// RFC 3339 (converted to UTC), else "%Y-%m-%dT%H:%M:%S" with an optional fraction taken as UTC.
// Empty when neither reads the whole text.
std::optional<TimeValue> read_gpx_time(std::string_view text);

}  // namespace km
