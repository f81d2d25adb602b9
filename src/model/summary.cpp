/*
 * Condenses a track into summary figures in one pass over its points. The loop gathers the point
 * count, the first and last times, the channels present and the distance, and the results go into
 * the summary afterwards. A duration or distance that is not above zero stays absent. The
 * skipped-record count comes from the metadata's property map instead.
 */
#include "model/summary.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "model/channel.h"
#include "model/geodesy.h"

namespace km {
namespace {

// The summary's flag of each channel, keyed by Channel in the order of kChannels.
constexpr std::array<bool TrackSummary::*, kChannelCount> kSummaryChannelFlags = {
    &TrackSummary::has_heart_rate, &TrackSummary::has_cadence, &TrackSummary::has_power,
    &TrackSummary::has_temperature, &TrackSummary::has_speed, &TrackSummary::has_elevation,
};

}  // namespace

std::uint64_t read_skipped_fit_records(const PropertyMap& properties) {
  const auto it = properties.find(kFitSkippedRecordsProperty);
  if (it == properties.end()) return 0;
  std::string_view text = it->second;
  // std::from_chars accepts no plus sign, so one is removed here: "+7" reads as 7, while "++7"
  // gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters, as in "12x"; a number too large for 64 bits shows in
  // the error code.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

TrackSummary build_track_summary(const Track& track, const std::string& id) {
  TrackSummary s;
  s.id = id;
  s.name = track.metadata.name;
  s.activity_type = track.metadata.activity_type;
  s.source_path = track.source_path;
  s.segment_count = track.segments.size();

  const TimeValue* first_time = nullptr;
  const TimeValue* last_time = nullptr;
  double distance = 0.0;
  std::uint64_t count = 0;
  std::array<bool, kChannelCount> present{};
  for (const auto& segment : track.segments) {
    // Starting afresh in each segment keeps the gap between two segments out of the distance.
    bool first = true;
    GeoPosition previous;
    for (const auto& p : segment.points) {
      ++count;
      if (p.time) {
        // First and last mean file order, not earliest and latest.
        if (!first_time) first_time = &*p.time;
        last_time = &*p.time;
      }
      // Unrolled when compiling, so that each test reads its member straight.
      [&]<std::size_t... C>(std::index_sequence<C...>) {
        ((present[C] = present[C] || has_channel_value(p, kChannels[C])), ...);
      }(std::make_index_sequence<kChannelCount>{});
      // The distance runs from the point before one without a position to the point after it.
      if (!has_position(p)) continue;
      const GeoPosition here = geo_position(p.lon, p.lat);
      if (!first) distance += haversine_distance(kEarthRadiusMeters, previous, here);
      previous = here;
      first = false;
    }
  }
  for (std::size_t c = 0; c < kChannelCount; ++c) s.*kSummaryChannelFlags[c] = present[c];
  s.point_count = count;
  if (first_time) {
    s.start_time = format_rfc3339(*first_time);
    const double seconds = static_cast<double>(difference(*last_time, *first_time).whole_milliseconds()) / 1000.0;
    // Times that run backwards give a negative span, and times under a millisecond apart truncate
    // to 0; both leave the duration absent.
    if (seconds > 0) s.duration_seconds = seconds;
  }
  if (distance > 0) s.distance_meters = distance;
  s.skipped_fit_records = read_skipped_fit_records(track.metadata.properties);
  if (track.metadata.time) s.own_start_time = format_rfc3339(*track.metadata.time);
  return s;
}

}  // namespace km
