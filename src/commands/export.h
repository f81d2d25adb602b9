#pragma once

#include <string>
#include <vector>

#include "commands/context.h"
#include "model/track.h"

namespace km {

inline constexpr const char* kNoSegmentsWarning = "No track segments found";
inline constexpr const char* kNoPointsWarning = "No trackpoints found";

// What the Strava service would reject: no segments, no points, and one text per untimed point
// ("Segment {s}, point {p}: missing timestamp (Strava requires timestamps)", both counted from 1,
// empty segments counted too). Reads the track only.
std::vector<std::string> check_strava_compatibility(const Track& track);

// The command export_file: the track written to the output path, with the warnings above and the
// format's losses.
CommandReply run_export_file(const CommandContext&, ArgReader&);

}  // namespace km
