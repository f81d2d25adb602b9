#include "parser/import_dispatch.h"

#include "parser/fit_reader.h"
#include "parser/gpx_reader.h"
#include "parser/path_parts.h"

namespace km {

Result<Track> parse_by_extension(std::string_view path, std::string_view bytes) {
  const auto extension = path_extension(path);
  const bool is_gpx = extension && equals_ascii_nocase(*extension, "gpx");
  const bool is_fit = extension && equals_ascii_nocase(*extension, "fit");
  if (!is_gpx && !is_fit) return AppError::parse("Unsupported file format. Choose a GPX or FIT file.");

  Result<Track> read = is_gpx ? read_gpx(bytes) : read_fit(bytes);
  if (!read) return read;
  Track& track = read.value();
  if (!track.metadata.name) track.metadata.name = std::string(path_file_stem(path).value_or(""));
  track.source_path = std::string(path);
  return read;
}

}  // namespace km
