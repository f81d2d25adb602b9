#pragma once

#include <string>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The bytes of a FIT activity file for a Track, or an ExportError.
Result<std::string> write_fit(const Track& track);

}  // namespace km
