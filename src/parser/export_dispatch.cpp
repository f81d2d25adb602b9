/*
 * Chooses the writer by the path's extension, ignoring ASCII case, and returns that writer's
 * result; a path without an extension, or with one it does not know, gives an export error.
 */
#include "parser/export_dispatch.h"

#include "model/utf8.h"
#include "parser/fit_writer.h"
#include "parser/gpx_writer.h"
#include "parser/path_parts.h"

namespace km {

Result<std::string> write_by_extension(const Track& track, std::string_view path, const FitFinalBytes& final_bytes) {
  const auto extension = path_extension(path);
  if (extension && is_valid_utf8(*extension)) {
    if (equals_ascii_nocase(*extension, "fit")) return write_fit(track, final_bytes);
    if (equals_ascii_nocase(*extension, "gpx")) return write_gpx(track);
  }
  return AppError::export_error("Choose a .gpx or .fit filename");
}

}  // namespace km
