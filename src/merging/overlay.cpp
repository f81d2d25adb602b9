#include "merging/overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "merging/overlap.h"
#include "merging/point_order.h"

namespace km {
namespace {

// The channels the overlay may fill, in table order; elevation is never among them.
constexpr std::array<Channel, 5> kFillableChannels = {Channel::HeartRate, Channel::Cadence, Channel::Power,
                                                      Channel::Temperature, Channel::Speed};

bool has_channel(const TrackPoint& p, Channel c) {
  switch (c) {
    case Channel::HeartRate:
      return p.heart_rate.has_value();
    case Channel::Cadence:
      return p.cadence.has_value();
    case Channel::Power:
      return p.power.has_value();
    case Channel::Temperature:
      return has_finite(p.temperature);
    case Channel::Speed:
      return has_finite(p.speed);
    case Channel::Elevation:
      return has_finite(p.elevation);
  }
  return false;
}

void copy_channel(TrackPoint& to, const TrackPoint& from, Channel c) {
  switch (c) {
    case Channel::HeartRate:
      to.heart_rate = from.heart_rate;
      return;
    case Channel::Cadence:
      to.cadence = from.cadence;
      return;
    case Channel::Power:
      to.power = from.power;
      return;
    case Channel::Temperature:
      to.temperature = from.temperature;
      return;
    case Channel::Speed:
      to.speed = from.speed;
      return;
    case Channel::Elevation:
      to.elevation = from.elevation;
      return;
  }
}

std::array<bool, kChannelCount> channels_present(const Track& track) {
  std::array<bool, kChannelCount> found{};
  std::size_t remaining = kChannelCount;
  for (const TrackSegment& segment : track.segments) {
    for (const TrackPoint& point : segment.points) {
      for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (!found[c] && has_channel(point, static_cast<Channel>(c))) {
          found[c] = true;
          if (--remaining == 0) return found;
        }
      }
    }
  }
  return found;
}

// A timed secondary point, with its time held beside it so the search stays in one array.
struct LookupEntry {
  TimeValue time;
  const TrackPoint* point;
};

// The timed points of the secondary sorted by time, equal times in document order.
std::vector<LookupEntry> build_lookup(const Track& secondary) {
  std::vector<LookupEntry> lookup;
  lookup.reserve(count_points(secondary));
  for (const TrackSegment& segment : secondary.segments) {
    for (const TrackPoint& point : segment.points) {
      if (point.time) lookup.push_back({*point.time, &point});
    }
  }
  const auto less = [](const LookupEntry& a, const LookupEntry& b) { return a.time < b.time; };
  if (std::is_sorted(lookup.begin(), lookup.end(), less)) return lookup;
  const std::vector<std::size_t> order = merging_detail::stable_time_order(
      lookup.size(), [&](std::size_t i) { return std::optional<TimeValue>(lookup[i].time); });
  std::vector<LookupEntry> sorted;
  sorted.reserve(lookup.size());
  for (std::size_t i : order) sorted.push_back(lookup[i]);
  return sorted;
}

double seconds_apart(const TimeValue& a, const TimeValue& b) {
  return static_cast<double>(std::llabs(difference(a, b).whole_milliseconds())) / 1000.0;
}

}  // namespace

std::vector<std::string> list_channels(const Track& track) {
  const std::array<bool, kChannelCount> found = channels_present(track);
  std::vector<std::string> names;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (found[c]) names.emplace_back(kChannelNames[c]);
  }
  return names;
}

Result<Track> merge_overlay(const Track& primary, const Track& secondary) {
  if (!track_time_range(primary)) return AppError::edit(kOverlayNoTimesPrimary);
  if (!track_time_range(secondary)) return AppError::edit(kOverlayNoTimesSecondary);

  const std::array<bool, kChannelCount> primary_has = channels_present(primary);
  std::vector<Channel> fillable;
  for (Channel c : kFillableChannels) {
    if (!primary_has[static_cast<std::size_t>(c)]) fillable.push_back(c);
  }
  // The secondary has a timed point, so the lookup is never empty.
  const std::vector<LookupEntry> lookup = fillable.empty() ? std::vector<LookupEntry>{} : build_lookup(secondary);

  Track merged;
  merged.metadata = primary.metadata;
  merged.source_path = primary.source_path;
  merged.extensions = primary.extensions;
  std::vector<TrackPoint>& out = merged.segments.emplace_back().points;
  out.reserve(count_points(primary));

  for (const TrackSegment& segment : primary.segments) {
    for (const TrackPoint& point : segment.points) {
      TrackPoint& copy = out.emplace_back(point);
      if (!copy.time || lookup.empty()) continue;
      const TimeValue& t = *copy.time;
      const auto it = std::partition_point(lookup.begin(), lookup.end(),
                                           [&](const LookupEntry& e) { return e.time < t; });
      const auto k = static_cast<std::size_t>(it - lookup.begin());
      const LookupEntry* chosen = nullptr;
      double chosen_dt = 0.0;
      if (k > 0) {
        chosen = &lookup[k - 1];
        chosen_dt = seconds_apart(chosen->time, t);
      }
      if (k < lookup.size()) {
        const double dt = seconds_apart(lookup[k].time, t);
        if (!chosen || dt < chosen_dt) {
          chosen = &lookup[k];
          chosen_dt = dt;
        }
      }
      if (chosen_dt > kOverlayToleranceSeconds) continue;
      for (Channel c : fillable) copy_channel(copy, *chosen->point, c);
    }
  }
  return merged;
}

}  // namespace km
