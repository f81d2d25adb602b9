#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "model/track.h"
#include "parser/fit/fit_encoder.h"

namespace km {

// The bytes of the export file for `path`, by its extension ("gpx" or "fit", ASCII
// case-insensitive). Writes no file and never changes the Track. Every failure is an ExportError.
// A FIT file also tells `final_bytes` of its stretches as write_fit does; a GPX file never does.
Result<std::string> write_by_extension(const Track& track, std::string_view path,
                                       const FitFinalBytes& final_bytes = {});

}  // namespace km
