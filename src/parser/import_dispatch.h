#pragma once

#include <string_view>

#include "error/result.h"
#include "model/track.h"

namespace km {

enum class ImportFormat { Gpx, Fit };

// The reader that the path's extension chooses ("gpx" or "fit", ASCII case-insensitive), or the
// ParseError "Unsupported file format. Choose a GPX or FIT file.". The name alone decides, so an
// import can refuse a file before reading any of it.
Result<ImportFormat> import_format_of(std::string_view path);

// Reads a whole imported file into a Track, choosing the reader by the path's extension (as
// import_format_of; the content is never sniffed). A missing name becomes the file stem;
// source_path becomes `path` exactly. Every failure is a ParseError; nothing else changes.
Result<Track> parse_by_extension(std::string_view path, std::string_view bytes);

}  // namespace km
