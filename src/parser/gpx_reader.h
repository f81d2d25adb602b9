#pragma once

#include <string_view>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The whole content of a GPX file as one Track, or a ParseError; never a partial track.
Result<Track> read_gpx(std::string_view bytes);

}  // namespace km
