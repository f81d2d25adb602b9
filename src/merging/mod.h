#pragma once

// Overlap analysis of two tracks and the sequential merge with bridge points.
//
// Pure functions over borrowed Track values: they keep no state, take no lock and do no I/O; the
// caller keeps the inputs alive for the duration of the call and the inputs are never changed.
// Every result is a new value owned by the caller. A fallible function returns km::Result whose
// error is always AppError::Kind::EditError carrying one of the fixed texts below, so a command
// can pass it on unchanged.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "model/time_value.h"
#include "model/track.h"

namespace km {

// How two tracks should be merged. Declaration order is the order of the variants everywhere.
enum class MergeType {
  Sequential,  // different time periods: concatenated end to end with bridge points
  Overlay,     // the same time period: the secondary's missing channels laid onto the primary
};

// Failure texts.
inline constexpr const char* kOverlapNoTimesA = "Track A has no timestamps -- cannot analyze overlap";
inline constexpr const char* kOverlapNoTimesB = "Track B has no timestamps -- cannot analyze overlap";
inline constexpr const char* kSequentialNoTimesA = "Track A has no timestamps -- cannot merge sequentially";
inline constexpr const char* kSequentialNoTimesB = "Track B has no timestamps -- cannot merge sequentially";

// A pair counts as an overlay when strictly more than this share of the shorter span is shared.
inline constexpr double kOverlayRatioThreshold = 0.8;
// At most this many bridge points are laid across a gap, one per whole second of it.
inline constexpr std::size_t kMaxBridgePoints = 60;

struct OverlapAnalysis {
  double overlap_ratio = 0.0;  // within [0, 1]: share of the shorter span that both spans cover
  bool is_overlay = false;     // overlap_ratio > kOverlayRatioThreshold

  friend bool operator==(const OverlapAnalysis&, const OverlapAnalysis&) = default;
};

// The earliest and the latest point time of a track, compared by value, so the order of the
// points does not matter.
struct TimeRange {
  TimeValue start;
  TimeValue end;

  friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

// Empty when no point of any segment has a time; untimed points are ignored otherwise.
std::optional<TimeRange> track_time_range(const Track& track);

// Classifies the pair (A = primary, B = secondary). Spans are measured in whole seconds
// (truncated toward zero); a span shorter than one second counts as the instant of its start.
// Fails only when A (checked first) or B has no timed point.
Result<OverlapAnalysis> analyze_overlap(const Track& a, const Track& b);

// One new track of a single segment: the points of the track that starts earlier (A on equal
// starts), each part sorted by time, with up to kMaxBridgePoints interpolated points across a gap
// of one whole second or more between them. Name "first + second" (or the one present), other
// metadata and source path from the earlier track, no track extensions. Every input point is in
// the result exactly once. Fails only when A (checked first) or B has no timed point.
Result<Track> merge_sequential(const Track& a, const Track& b);

// Runs merge_sequential or merge_overlay (overlay.h) with the primary first.
Result<Track> merge_by_type(MergeType type, const Track& primary, const Track& secondary);

// Copies of all points, segment after segment, in order within each segment.
std::vector<TrackPoint> collect_all_points(const Track& track);

// Time order of points: every untimed point before every timed one, timed points by ascending
// time to the nanosecond. Strict weak order; equal points are those of the same time or both
// untimed.
bool point_time_less(const TrackPoint& a, const TrackPoint& b);

// Sorts in place by point_time_less, stably: equal points keep their relative order.
void sort_points_by_time(std::vector<TrackPoint>& points);

// The ends of the gap that bridge points cross: positions run from `from_point` to `to_point`,
// times from `from_time` to `to_time`. The referenced points must outlive the call.
struct BridgeEnds {
  const TrackPoint& from_point;
  const TrackPoint& to_point;
  TimeValue from_time;
  TimeValue to_time;
};

// Bridge points 1 to n, in that order. n = 0 gives an empty list.
std::vector<TrackPoint> collect_gap_fillers(std::size_t n, const BridgeEnds& ends);

// Bridge point i of n (1 <= i <= n) at fraction i / (n + 1): position and elevation (only when
// both ends have one) interpolated linearly, time by interpolate_time, every other channel and
// the extensions empty.
TrackPoint build_bridge_points(std::size_t i, std::size_t n, const BridgeEnds& ends);

// from + trunc((to - from in whole milliseconds) * fraction) milliseconds; the sub-millisecond
// part of `from` carries over. A fraction outside [0, 1] (or NaN, taken as 0) is clamped into it,
// so the result always lies between the two times and never leaves the range of dates. A result
// that falls inside a leap second at either end is given as that leap second (second 60).
TimeValue interpolate_time(const TimeValue& from, const TimeValue& to, double fraction);

}  // namespace km
