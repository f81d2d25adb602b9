#pragma once

// The distance along a track at each of its points, as the FIT writer stores it in the records.
// Internal to the FIT writer.

#include <cstddef>
#include <future>
#include <vector>

#include "model/geodesy.h"
#include "model/track.h"

namespace km {

// The running sum of the great-circle legs between consecutive points of each segment (no leg
// across a segment break). For a large track the legs of its last points are measured on a
// thread of their own while the points before are written: writing a point takes a little longer
// than measuring its leg, so the legs are ready when the writing reaches them. Where no thread
// can be started, every leg is measured in turn. Either way the sums are the same bits.
class FitDistance {
 public:
  // `track` must outlive this object and not change while it lives.
  FitDistance(const Track& track, std::size_t point_count);

  // The distance at the next point of the track, `i` being its index in its segment. Called once
  // for every point, in track order. Inline: it runs for every record of the file.
  double next(const TrackPoint& p, std::size_t i) {
    if (k_ < ahead_from_) {
      const GeoPosition here = geo_position(p.lon, p.lat);
      if (i > 0) distance_ += haversine_distance(kEarthRadiusMeters, previous_, here);
      previous_ = here;
    } else {
      if (k_ == ahead_from_) legs_ = ahead_.get();
      // A segment's first point adds 0.0, which leaves any distance as it is.
      distance_ += legs_[k_ - ahead_from_];
    }
    ++k_;
    return distance_;
  }

  // The distance at the last point given to next().
  double total() const { return distance_; }

 private:
  std::size_t ahead_from_;  // the first point whose leg is measured on the side
  std::future<std::vector<double>> ahead_;
  std::vector<double> legs_;
  std::size_t k_ = 0;  // the next point's index in the whole track
  GeoPosition previous_;
  double distance_ = 0.0;
};

}  // namespace km
