#pragma once

#include <cstdint>
#include <vector>

#include "model/track.h"

namespace km {

// A point that jumps away from its segment and back at an implausible speed.
struct SpikeCandidate {
  std::uint64_t point_index = 0;    // global point index
  std::uint64_t segment_index = 0;  // among all segments, empty ones included
  std::uint64_t local_index = 0;    // within its segment; never its first or last point
  double lat = 0.0;
  double lon = 0.0;
  double distance_from_prev = 0.0;  // metres
  double distance_from_next = 0.0;  // metres
  double implied_speed = 0.0;       // metres per second; may be +infinity
  double severity = 0.0;            // implied / threshold - 1, at most 1.0

  friend bool operator==(const SpikeCandidate&, const SpikeCandidate&) = default;
};

inline constexpr double kSpikeDetourFactor = 1.5;
inline constexpr double kSpikeRatioLimit = 3.0;
inline constexpr double kSpikeSeverityCap = 1.0;

// Candidates in ascending point_index; empty when there is none. A point without a position
// (has_position) is never a candidate and its neighbours are examined as if it were not there,
// so P, Q and N are consecutive points with a position within one segment. Reads the track only; any
// threshold is used as given (0 and negative included). Allocates nothing but the result.
std::vector<SpikeCandidate> find_spike_candidates(const Track& track, double max_speed_ms);

}  // namespace km
