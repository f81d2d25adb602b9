#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The bytes of the export file for `path`, by its extension ("gpx" or "fit", ASCII
// case-insensitive). Writes no file and never changes the Track. Every failure is an ExportError.
Result<std::string> write_by_extension(const Track& track, std::string_view path);

}  // namespace km
