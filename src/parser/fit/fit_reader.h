#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "error/result.h"
#include "model/track.h"
#include "parser/fit/fit_decoder.h"

namespace km {

// The whole content of one or more chained FIT files (activity or course) as one Track, or a
// ParseError; never a partial track. Every record with a usable position becomes a point; the
// others are skipped and counted in the property kFitSkippedRecordsProperty. Segments break at
// timer stops, sessions and skipped records, and none is empty. Errors of the framing and of the
// decoding anywhere in the buffer are reported before errors of the content. Memory beyond the
// input is the points kept and a fixed-size decoder, whatever else the file holds, and while it
// reads, the storage mapped in ahead of a segment's points: 8 MiB at first, then no more than
// the points the segment holds.
Result<Track> read_fit(std::string_view bytes);

// The value of the first field named `name` (exactly) as a finite 64-bit float; empty when there
// is no such field or its value is no finite number. Later fields of that name are not looked at.
std::optional<double> fit_field_f64(std::span<const fit::DecodedField> fields, std::string_view name);

// The activity name ("Run", "Ride", "Virtual Ride", ...) that the sport and sub_sport fields of a
// sport, session or course message give; empty when there is no usable sport.
std::optional<std::string_view> fit_activity_name(std::span<const fit::DecodedField> fields);

}  // namespace km
