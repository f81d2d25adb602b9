#pragma once

// How two tracks overlap in time, and the merge type that follows from it.
//
// Pure functions over borrowed Track values: they keep no state, take no lock and do no I/O; the
// caller keeps the inputs alive for the duration of the call and the inputs are never changed.
// Every result is a new value owned by the caller. A fallible function returns km::Result whose
// error is always AppError::Kind::EditError carrying one of the fixed texts below, so a command
// can pass it on unchanged.

#include <optional>
#include <string_view>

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

// A pair counts as an overlay when strictly more than this share of the shorter span is shared.
inline constexpr double kOverlayRatioThreshold = 0.8;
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

// Runs merge_sequential (sequential.h) or merge_overlay (overlay.h) with the primary first.
Result<Track> merge_by_type(MergeType type, const Track& primary, const Track& secondary);

}  // namespace km
