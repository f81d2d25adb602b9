#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "model/track.h"
#include "parser/sink/stretch_sink.h"

namespace km {

// A track file format: how a file of it is read and written, and what such a file does not keep.
// The path's extension alone chooses the format (the content is never sniffed).
struct TrackFormat {
  std::string_view extension;  // lower case; a path's extension matches it ASCII case-insensitively
  // The whole file's bytes as a Track; every failure is a ParseError.
  Result<Track> (*read)(std::string_view bytes);
  // The file's bytes for a Track; every failure is an ExportError. Stretches may go to `sink`
  // (when not null) as they become final.
  Result<std::string> (*write)(const Track& track, StretchSink* sink);
  // One warning per thing of the Track that a file of the format would not keep, in a fixed order.
  std::vector<std::string> (*losses)(const Track& track);
};

// The format of `path` by its extension ("gpx" or "fit"), or null for any other path.
const TrackFormat* track_format_of(std::string_view path);

// The format of an imported file, or the ParseError "Unsupported file format. Choose a GPX or FIT
// file.". The name alone decides, so an import can refuse a file before reading any of it.
Result<const TrackFormat*> import_format_of(std::string_view path);

// Reads a whole imported file into a Track with the reader of `format`, which import_format_of
// gave for `path`. A missing name becomes the file stem; source_path becomes `path` exactly.
// Every failure is a ParseError.
Result<Track> parse_as(const TrackFormat& format, std::string_view path, std::string_view bytes);

// As parse_as, with the format import_format_of gives for `path`.
Result<Track> parse_by_extension(std::string_view path, std::string_view bytes);

// The bytes of the export file for `path` by its format, or the ExportError "Choose a .gpx or .fit
// filename". Writes no file and never changes the Track; `sink` as TrackFormat::write.
Result<std::string> write_by_extension(const Track& track, std::string_view path, StretchSink* sink = nullptr);

// What a file of `path`'s format would lose of the Track; nothing for a path of no format.
std::vector<std::string> format_losses(const Track& track, std::string_view path);

}  // namespace km
