#pragma once

#include <string>
#include <vector>

#include "commands/reply.h"
#include "commands/track_data.h"
#include "model/track.h"

namespace km {

// The JSON of track points as the map and the charts take them, the bulk of the largest replies.

// The JSON array of the points: compact, all nine keys in field order, null for an absent value
// and for a float that is not finite; floats in their shortest round-trip form.
void append_track_point_data_json(std::string& out, const std::vector<TrackPointData>& points);
std::string track_point_data_to_json(const std::vector<TrackPointData>& points);
// The same text as track_point_data_to_json(to_track_point_data(track)), read from the track's
// own points (no list of records is built first) and held in pieces whose concatenation is the
// text (json_record_pieces). The track must not change meanwhile.
std::vector<std::string> track_points_json(const Track& track);
// The same array, handed to `stream` in runs (json_record_runs), each an array text of its own.
void stream_track_points(const Track& track, ReplyStream& stream);

}  // namespace km
