/*
 * Supplies what the benchmarks share: problem sizes that shrink in smoke mode, a synthetic ride,
 * and the process's peak memory. The ride is a random walk whose generator is seeded by the
 * caller, so equal arguments give the same track in one build. make_activity does not scale its
 * point count itself; callers pass it through points() first.
 */
#include "bench_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace km::bench {

std::size_t points(std::size_t full) {
  // The environment is read once, on the first call, so the sizes cannot change during a run.
  static const bool smoke = std::getenv("KM_BENCH_SMOKE") != nullptr;
  return smoke ? std::max<std::size_t>(100, full / 1000) : full;
}

Track make_activity(std::size_t points, std::uint64_t seed, std::size_t segments) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> jitter(0.0, 1.0);
  Track track;
  track.metadata.name = "Benchmark ride";
  track.metadata.activity_type = "cycling";
  if (segments == 0) segments = 1;
  track.segments.resize(segments);
  // Rounded up, so 10 points in 3 segments fall as 4, 4 and 2. It is zero only for zero points,
  // and then the loop that divides by it does not run.
  const std::size_t per_segment = (points + segments - 1) / segments;
  const TimeValue start = TimeValue::from_unix(1714543200).value();
  double lat = 47.0;
  double lon = 8.0;
  double heading = 0.3;
  for (std::size_t i = 0; i < points; ++i) {
    heading += 0.01 * jitter(rng);
    const double speed = 8.0 + 0.5 * jitter(rng);
    lat += speed * std::cos(heading) / 111195.0;
    // A degree of longitude shrinks with the cosine of the latitude, so the step is divided by it
    // to keep the ground speed true.
    lon += speed * std::sin(heading) / (111195.0 * std::cos(lat * 0.017453292519943295));
    TrackPoint p;
    p.lat = lat;
    p.lon = lon;
    p.elevation = 400.0 + 50.0 * std::sin(static_cast<double>(i) / 600.0);
    p.time = start.plus_seconds(static_cast<std::int64_t>(i));
    p.heart_rate = static_cast<std::uint16_t>(130 + static_cast<int>(10 * jitter(rng)) % 30);
    p.cadence = static_cast<std::uint16_t>(85 + static_cast<int>(3 * jitter(rng)) % 10);
    p.power = static_cast<std::uint16_t>(200 + static_cast<int>(30 * jitter(rng)) % 100);
    p.temperature = 18.0 + 0.1 * static_cast<double>(i % 50);
    p.speed = speed;
    track.segments[std::min(i / per_segment, segments - 1)].points.push_back(std::move(p));
  }
  return track;
}

std::size_t peak_rss_bytes() {
  struct rusage usage {};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // Linux reports ru_maxrss in kilobytes.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

}  // namespace km::bench
