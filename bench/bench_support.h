#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/track.h"

namespace km::bench {

// A deterministic ride: one point a second from 2024-05-01T06:00:00Z, with elevation, heart rate,
// cadence, power, temperature and speed, split into `segments` equal segments.
Track make_activity(std::size_t points, std::uint64_t seed = 1, std::size_t segments = 1);

// The number of points a benchmark measures on: `full`, or a thousandth of it (at least 100) in
// the smoke mode (KM_BENCH_SMOKE in the environment), which only shows that every benchmark runs.
std::size_t points(std::size_t full);

// Resident set size high-water mark of this process, in bytes (0 when unknown).
std::size_t peak_rss_bytes();

}  // namespace km::bench
