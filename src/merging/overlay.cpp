/*
 * Lends one recording's values to the points of another, and lists the channels a track has. One
 * scan of a track finds the channels with a usable value; the listing names them, and the merge
 * uses them to tell what the primary lacks. The secondary's timed points are laid out in time
 * order once, and each timed primary point then finds its nearest neighbour there by binary
 * search.
 */
#include "merging/overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "merging/overlap.h"
#include "merging/point_order.h"

namespace km {
namespace {

std::array<bool, kChannelCount> channels_present(const Track& track) {
  std::array<bool, kChannelCount> found{};
  // Counts the channels not yet seen. The test of found[C] comes first, so a channel lowers it
  // only once and it reaches zero exactly when all are found.
  std::size_t remaining = kChannelCount;
  for (const TrackSegment& segment : track.segments) {
    for (const TrackPoint& point : segment.points) {
      // Unrolled when compiling, so that each test reads its member straight.
      [&]<std::size_t... C>(std::index_sequence<C...>) {
        ((!found[C] && has_channel_value(point, kChannels[C]) ? (found[C] = true, --remaining) : remaining), ...);
      }(std::make_index_sequence<kChannelCount>{});
      if (remaining == 0) return found;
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
  // Equal neighbours pass this test, so a secondary already in time order skips the sort.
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
    if (found[c]) names.emplace_back(kChannels[c].name);
  }
  return names;
}

Result<Track> merge_overlay(const Track& primary, const Track& secondary) {
  if (!track_time_range(primary)) return AppError::edit(kOverlayNoTimesPrimary);
  if (!track_time_range(secondary)) return AppError::edit(kOverlayNoTimesSecondary);

  const std::array<bool, kChannelCount> primary_has = channels_present(primary);
  std::vector<const ChannelSpec*> fillable;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    // Judged over the whole primary: one usable heart rate anywhere in it keeps the secondary's
    // heart rate out of every point.
    if (kChannels[c].overlay_fills && !primary_has[c]) fillable.push_back(&kChannels[c]);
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
      // Entry k is the first at or after t, so the nearest is either it or the one at k - 1. With
      // entries at 10, 14 and 20 s and t at 17 s, k is 2.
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
        // Strictly less keeps the earlier entry on a tie: 14 and 20 s both lie 3 s from 17 s, so
        // 14 s stays.
        if (!chosen || dt < chosen_dt) {
          chosen = &lookup[k];
          chosen_dt = dt;
        }
      }
      // A non-empty lookup has an entry on at least one side, so chosen is set by now.
      if (chosen_dt > kOverlayToleranceSeconds) continue;
      for (const ChannelSpec* c : fillable) copy_channel_value(copy, *chosen->point, *c);
    }
  }
  return merged;
}

}  // namespace km
