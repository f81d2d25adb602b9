#pragma once

// The overlay merge of two recordings of the same period, and the names of a track's data
// channels (model/channel.h).
//
// Pure functions over borrowed Track values, as in sequential.h: no state, no lock, no I/O; the inputs
// are never changed and every result is a new value owned by the caller. The error of a fallible
// function is always AppError::Kind::EditError carrying one of the fixed texts below.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "error/result.h"
#include "model/channel.h"
#include "model/time_value.h"
#include "model/track.h"

namespace km {

inline constexpr const char* kOverlayNoTimesPrimary = "Primary track has no timestamps -- cannot overlay merge";
inline constexpr const char* kOverlayNoTimesSecondary = "Secondary track has no timestamps -- cannot overlay merge";

// A secondary point lends its values when its time differs from the primary point's by at most
// this many seconds, the difference counted in whole milliseconds (truncated toward zero).
inline constexpr double kOverlayToleranceSeconds = 5.0;

// The primary's points copied whole, in its order, into one segment; each timed copy takes, for
// every channel among heart rate, cadence, power, temperature and speed that no primary point
// has, the value (or the absence) of the secondary point nearest in time within the tolerance
// (the earlier one on a tie). Elevation is never filled. Metadata, source path and extensions are
// the primary's; nothing else of the secondary is used. Fails only when the primary (checked
// first) or the secondary has no timed point.
Result<Track> merge_overlay(const Track& primary, const Track& secondary);

// The names of the channels that at least one point of any segment has a value for, in the
// order of kChannels. No points or no values give an empty list.
std::vector<std::string> list_channels(const Track& track);

}  // namespace km
