#pragma once

// The sequential merge: two tracks of different periods end to end, with bridge points across the
// gap between them.
//
// Pure functions over borrowed Track values: they keep no state, take no lock and do no I/O; the
// caller keeps the inputs alive for the duration of the call and the inputs are never changed.
// Every result is a new value owned by the caller. A fallible function returns km::Result whose
// error is always AppError::Kind::EditError carrying one of the fixed texts below, so a command
// can pass it on unchanged.

#include <cstddef>
#include <vector>

#include "error/result.h"
#include "model/time_value.h"
#include "model/track.h"

namespace km {

// Failure texts.
inline constexpr const char* kSequentialNoTimesA = "Track A has no timestamps -- cannot merge sequentially";
inline constexpr const char* kSequentialNoTimesB = "Track B has no timestamps -- cannot merge sequentially";

// At most this many bridge points are laid across a gap, one per whole second of it.
inline constexpr std::size_t kMaxBridgePoints = 60;

// One new track of a single segment: the points of the track that starts earlier (A on equal
// starts), each part sorted by time, with up to kMaxBridgePoints interpolated points across a gap
// of one whole second or more between them, their positions running from the last point of the
// earlier part with a position (has_position) to the first of the later one, none when either
// part has no such point. Name "first + second" (or the one present), other
// metadata and source path from the earlier track, no track extensions. Every input point is in
// the result exactly once. Fails only when A (checked first) or B has no timed point.
Result<Track> merge_sequential(const Track& a, const Track& b);

// Time order of points: every untimed point before every timed one, timed points by ascending
// time to the nanosecond. Strict weak order; equal points are those of the same time or both
// untimed.
bool point_time_less(const TrackPoint& a, const TrackPoint& b);

// The ends of the gap that bridge points cross: positions run from `from_point` to `to_point`,
// times from `from_time` to `to_time`. The referenced points must outlive the call.
struct BridgeEnds {
  const TrackPoint& from_point;
  const TrackPoint& to_point;
  TimeValue from_time;
  TimeValue to_time;
};

// Bridge point i of n (1 <= i <= n) at fraction i / (n + 1): position and elevation (only when
// both ends have one) interpolated linearly, time by interpolate_time (model/time_value.h), every
// other channel and the extensions empty.
TrackPoint build_bridge_points(std::size_t i, std::size_t n, const BridgeEnds& ends);

}  // namespace km
