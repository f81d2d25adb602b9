#pragma once

#include <string>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The compact GPX 1.1 document of a Track, or an ExportError.
Result<std::string> write_gpx(const Track& track);

}  // namespace km
