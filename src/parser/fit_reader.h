#pragma once

#include <string_view>

#include "error/result.h"
#include "model/track.h"

namespace km {

// The whole content of one or more chained FIT files as one Track, or a ParseError.
Result<Track> read_fit(std::string_view bytes);

}  // namespace km
