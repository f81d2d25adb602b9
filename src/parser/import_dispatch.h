#pragma once

#include <string_view>

#include "error/result.h"
#include "model/track.h"

namespace km {

// Reads a whole imported file into a Track, choosing the reader by the path's extension ("gpx" or
// "fit", ASCII case-insensitive; the content is never sniffed). A missing name becomes the file
// stem; source_path becomes `path` exactly. Every failure is a ParseError; nothing else changes.
Result<Track> parse_by_extension(std::string_view path, std::string_view bytes);

}  // namespace km
