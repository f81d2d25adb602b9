#include "parser/track_format.h"

#include <array>

#include "model/ascii.h"
#include "parser/fit/fit_reader.h"
#include "parser/fit/fit_writer.h"
#include "parser/gpx/gpx_reader.h"
#include "parser/gpx/gpx_writer.h"
#include "parser/path_parts.h"

namespace km {
namespace {

// A GPX file is written whole: nothing of it is final before the end. Storage the sink offers is
// let go at once rather than held beside the document.
Result<std::string> write_gpx_file(const Track& track, StretchSink* sink) {
  if (sink != nullptr) sink->take_storage();
  return write_gpx(track);
}

// A GPX file keeps everything a Track holds that the writer writes.
std::vector<std::string> no_losses(const Track&) { return {}; }

constexpr std::array<TrackFormat, 2> kFormats = {{
    {"gpx", read_gpx, write_gpx_file, no_losses},
    {"fit", read_fit, write_fit, fit_losses},
}};

}  // namespace

const TrackFormat* track_format_of(std::string_view path) {
  const auto extension = path_extension(path);
  if (!extension) return nullptr;
  for (const TrackFormat& format : kFormats) {
    if (equals_ascii_nocase(*extension, format.extension)) return &format;
  }
  return nullptr;
}

Result<const TrackFormat*> import_format_of(std::string_view path) {
  if (const TrackFormat* format = track_format_of(path)) return format;
  return AppError::parse("Unsupported file format. Choose a GPX or FIT file.");
}

Result<Track> parse_as(const TrackFormat& format, std::string_view path, std::string_view bytes) {
  Result<Track> read = format.read(bytes);
  if (!read) return read;
  Track& track = read.value();
  if (!track.metadata.name) track.metadata.name = std::string(path_file_stem(path).value_or(""));
  track.source_path = std::string(path);
  return read;
}

Result<Track> parse_by_extension(std::string_view path, std::string_view bytes) {
  const auto format = import_format_of(path);
  if (!format) return format.error();
  return parse_as(**format, path, bytes);
}

Result<std::string> write_by_extension(const Track& track, std::string_view path, StretchSink* sink) {
  const TrackFormat* format = track_format_of(path);
  if (!format) return AppError::export_error("Choose a .gpx or .fit filename");
  return format->write(track, sink);
}

std::vector<std::string> format_losses(const Track& track, std::string_view path) {
  const TrackFormat* format = track_format_of(path);
  return format ? format->losses(track) : std::vector<std::string>{};
}

}  // namespace km
