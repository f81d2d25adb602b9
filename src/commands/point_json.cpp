#include "commands/point_json.h"

#include <algorithm>

#include "wire/list_json.h"
#include "wire/record_json.h"
#include "commands/records.h"

namespace km {

void append_track_point_data_json(std::string& out, const std::vector<TrackPointData>& points) {
  append_json_list(out, points);
}

std::string track_point_data_to_json(const std::vector<TrackPointData>& points) { return to_json(points); }

namespace {

// Calls `with` with the number of the track's points and a function from a global index to its
// TrackPointData.
template <typename With>
void with_track_points(const Track& track, const With& with) {
  // Global index of each segment's first point, and the total last.
  std::vector<std::size_t> starts;
  starts.reserve(track.segments.size() + 1);
  std::size_t n = 0;
  for (const auto& segment : track.segments) {
    starts.push_back(n);
    n += segment.points.size();
  }
  starts.push_back(n);
  const auto point_at = [&](std::size_t i) {
    // The last segment that starts at or before i and holds points.
    const auto next = std::upper_bound(starts.begin(), starts.end(), i);
    const auto s = static_cast<std::size_t>(next - starts.begin()) - 1;
    return point_data(track.segments[s].points[i - starts[s]]);
  };
  with(n, point_at);
}

}  // namespace

std::vector<std::string> track_points_json(const Track& track) {
  std::vector<std::string> pieces;
  with_track_points(track, [&](std::size_t n, const auto& point_at) {
    pieces = json_record_pieces<TrackPointData>(n, point_at);
  });
  return pieces;
}

void stream_track_points(const Track& track, ReplyStream& stream) {
  with_track_points(track, [&](std::size_t n, const auto& point_at) {
    json_record_runs<TrackPointData>(n, point_at, RunTexts::Arrays,
                                     [&stream](std::string text) { stream.run(std::move(text)); });
  });
}

}  // namespace km
