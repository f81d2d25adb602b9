#pragma once

#include <string>
#include <vector>

#include "model/track.h"

namespace km {

inline constexpr const char* kNoSegmentsWarning = "No track segments found";
inline constexpr const char* kNoPointsWarning = "No trackpoints found";

// What the Strava service would reject: no segments, no points, and one text per untimed point
// ("Segment {s}, point {p}: missing timestamp (Strava requires timestamps)", both counted from 1,
// empty segments counted too). Reads the track only.
std::vector<std::string> check_strava_compatibility(const Track& track);

}  // namespace km
