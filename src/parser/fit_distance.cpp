#include "parser/fit_distance.h"

#include <new>
#include <system_error>

namespace km {
namespace {

// From this many points on, the legs of the last 45% of the points are measured on the side.
constexpr std::size_t kLegsAheadMinPoints = 100000;
constexpr std::size_t legs_ahead_from(std::size_t points) { return points - points / 20 * 9; }
// Legs are published, and a stop looked for, this many at a time.
constexpr std::size_t kLegsPerBlock = 1024;

}  // namespace

FitDistance::FitDistance(const Track& track, std::size_t point_count, std::size_t side_limit)
    : ahead_from_(point_count) {
  if (point_count < kLegsAheadMinPoints) return;
  const std::size_t from = legs_ahead_from(point_count);
  try {
    // Left uninitialised: the thread writes each leg before it publishes it.
    legs_.reset(new double[point_count - from]);
    worker_ = std::thread([this, &track, from, side_limit] { measure_ahead(track.segments, from, side_limit); });
    ahead_from_ = from;
  } catch (const std::system_error&) {
    legs_.reset();
  } catch (const std::bad_alloc&) {
    legs_.reset();
  }
}

FitDistance::~FitDistance() {
  stop_.store(true, std::memory_order_relaxed);
  if (worker_.joinable()) worker_.join();
}

void FitDistance::take_over() {
  stop_.store(true, std::memory_order_relaxed);
  ahead_from_ = static_cast<std::size_t>(-1);
  // The same position, and so the same bits, as the thread would have measured the leg from.
  if (last_ != nullptr) previous_ = geo_position(last_->lon, last_->lat);
}

// The length of the leg ending at each point from the `from`th on (0 for a segment's first
// point), in point order: the same values as measuring each leg where the point is written.
void FitDistance::measure_ahead(const std::vector<TrackSegment>& segments, std::size_t from, std::size_t limit) {
  double* const legs = legs_.get();
  std::size_t done = 0;
  std::size_t k = 0;
  for (const TrackSegment& segment : segments) {
    const std::size_t n = segment.points.size();
    if (k + n <= from) {
      k += n;
      continue;
    }
    std::size_t i = from > k ? from - k : 0;
    GeoPosition previous;
    if (i > 0) previous = geo_position(segment.points[i - 1].lon, segment.points[i - 1].lat);
    for (; i < n; ++i) {
      if (done == limit) {
        published_.store(done, std::memory_order_release);
        return;
      }
      const GeoPosition here = geo_position(segment.points[i].lon, segment.points[i].lat);
      legs[done++] = i == 0 ? 0.0 : haversine_distance(kEarthRadiusMeters, previous, here);
      previous = here;
      if (done % kLegsPerBlock == 0) {
        published_.store(done, std::memory_order_release);
        if (stop_.load(std::memory_order_relaxed)) return;
      }
    }
    k += n;
  }
  published_.store(done, std::memory_order_release);
}

}  // namespace km
