#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/track.h"

namespace km {

inline constexpr const char* kNoSegmentsWarning = "No track segments found";
inline constexpr const char* kNoPointsWarning = "No trackpoints found";
inline constexpr const char* kFitDescriptionWarning =
    "FIT export does not preserve the track description. Use GPX to keep it.";
inline constexpr const char* kFitExtensionsWarning =
    "FIT export does not preserve custom GPX extensions. Use GPX to keep them.";

// What the Strava service would reject: no segments, no points, and one text per untimed point
// ("Segment {s}, point {p}: missing timestamp (Strava requires timestamps)", both counted from 1,
// empty segments counted too). Reads the track only.
std::vector<std::string> check_strava_compatibility(const Track& track);

// What a FIT file of the track would lose: its non-empty description, then any extension text
// of the track or of a point. Only for an output path whose extension is "fit" (any case).
std::vector<std::string> check_fit_losses(const Track& track, std::string_view output_path);

}  // namespace km
