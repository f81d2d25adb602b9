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
    // P, Q and N are consecutive points with a position: one without is passed over, so that its
    // neighbours are measured against each other rather than against no place.
    std::size_t seen = 0;  // points with a position so far, up to two
    std::size_t ip = 0;
    std::size_t iq = 0;
    double d_prev = 0.0;  // from P to Q; the way from Q to N is the next P to Q, each taken once
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (!has_position(points[j])) continue;
      if (seen < 2) {
        (seen == 0 ? ip : iq) = j;
        if (++seen == 2) d_prev = distance(points[ip], points[iq]);
        continue;
      }
      const TrackPoint& p = points[ip];
      const TrackPoint& q = points[iq];
      const TrackPoint& n = points[j];
      const double d_next = distance(q, n);
      const double detour = d_prev + d_next;
      const double direct = distance(p, n);
      if (!(kSpikeDetourFactor * direct >= detour)) {
        const double speed = implied_speed(p, q, n, d_prev, d_next, direct, max_speed_ms);
        if (speed > max_speed_ms) {
          candidates.push_back({before + iq, s, iq, q.lat, q.lon, d_prev, d_next, speed,
                                std::min(speed / max_speed_ms - 1.0, kSpikeSeverityCap)});
        }
      }
      d_prev = d_next;
      ip = iq;
      iq = j;
    }
    before += points.size();
  }
  return candidates;
}

}  // namespace km
