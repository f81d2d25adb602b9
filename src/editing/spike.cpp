#include "editing/spike.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/geodesy.h"
#include "model/time_value.h"

namespace km {
namespace {

constexpr double kMillisPerSecond = 1000.0;

double distance(const TrackPoint& a, const TrackPoint& b) {
  return haversine_distance(kEarthRadiusMeters, a.lon, a.lat, b.lon, b.lat);
}

// Whole milliseconds from a to b, without sign, in seconds.
double step_seconds(const TimeValue& a, const TimeValue& b) {
  return static_cast<double>(std::llabs(difference(b, a).whole_milliseconds())) / kMillisPerSecond;
}

double implied_speed(const TrackPoint& p, const TrackPoint& q, const TrackPoint& n, double d_prev, double d_next,
                     double direct, double max_speed_ms) {
  if (p.time && q.time && n.time) {
    const double dt_prev = step_seconds(*p.time, *q.time);
    const double dt_next = step_seconds(*q.time, *n.time);
    if (dt_prev > 0.0 && dt_next > 0.0) return std::fmax(d_prev / dt_prev, d_next / dt_next);
    return std::numeric_limits<double>::infinity();
  }
  const double detour = d_prev + d_next;
  const double ratio = direct > 0.0 ? detour / direct : detour;
  return ratio > kSpikeRatioLimit ? ratio * max_speed_ms : 0.0;
}

}  // namespace

std::vector<SpikeCandidate> find_spike_candidates(const Track& track, double max_speed_ms) {
  std::vector<SpikeCandidate> candidates;
  std::uint64_t before = 0;
  for (std::size_t s = 0; s < track.segments.size(); ++s) {
    const auto& points = track.segments[s].points;
    if (points.size() > 2) {
      // The way from Q to N is the way from P to Q of the next point; each distance is taken once.
      double d_prev = distance(points[0], points[1]);
      for (std::size_t j = 1; j + 1 < points.size(); ++j) {
        const TrackPoint& p = points[j - 1];
        const TrackPoint& q = points[j];
        const TrackPoint& n = points[j + 1];
        const double d_next = distance(q, n);
        const double detour = d_prev + d_next;
        const double direct = distance(p, n);
        if (!(kSpikeDetourFactor * direct >= detour)) {
          const double speed = implied_speed(p, q, n, d_prev, d_next, direct, max_speed_ms);
          if (speed > max_speed_ms) {
            candidates.push_back({before + j, s, j, q.lat, q.lon, d_prev, d_next, speed,
                                  std::min(speed / max_speed_ms - 1.0, kSpikeSeverityCap)});
          }
        }
        d_prev = d_next;
      }
    }
    before += points.size();
  }
  return candidates;
}

}  // namespace km
