/*
 * Chooses the reader from the path alone, so an unsupported extension fails before the bytes are
 * looked at. After a successful read it adds what comes from the path, and a reader's error passes
 * through unchanged.
 */
#include "parser/import_dispatch.h"

#include "parser/fit_reader.h"
#include "parser/gpx_reader.h"
#include "parser/path_parts.h"

namespace km {

Result<ImportFormat> import_format_of(std::string_view path) {
  const auto extension = path_extension(path);
  if (extension && equals_ascii_nocase(*extension, "gpx")) return ImportFormat::Gpx;
  if (extension && equals_ascii_nocase(*extension, "fit")) return ImportFormat::Fit;
  return AppError::parse("Unsupported file format. Choose a GPX or FIT file.");
}

Result<Track> parse_by_extension(std::string_view path, std::string_view bytes) {
  const auto format = import_format_of(path);
  if (!format) return format.error();

  Result<Track> read = *format == ImportFormat::Gpx ? read_gpx(bytes) : read_fit(bytes);
  if (!read) return read;
  Track& track = read.value();
  // Only an absent name is replaced: "rides/a.b.gpx" gives "a.b".
  if (!track.metadata.name) track.metadata.name = std::string(path_file_stem(path).value_or(""));
  track.source_path = std::string(path);
  return read;
}

}  // namespace km
