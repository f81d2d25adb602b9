#pragma once

// The distance along a track at each of its points, as the FIT writer stores it in the records.
// Internal to the FIT writer.

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "model/geodesy.h"
#include "model/track.h"

namespace km {

// The running sum of the great-circle legs between consecutive points of each segment (no leg
// across a segment break). For a large track the legs of its last points are measured on a
// thread of their own while the points before are written: writing a point takes a little longer
// than measuring its leg, so the legs are mostly ready when the writing reaches them. The writing
// takes those the thread has published and measures any it reaches first itself, from there on
// all of them, so that a thread the system runs late never holds the writing up. Where no thread
// can be started, every leg is measured in turn. Either way the sums are the same bits.
class FitDistance {
 public:
  // `track` must outlive this object and not change while it lives. `side_limit` caps the legs
  // the thread measures before it stops, as a thread the system runs late would: for tests.
  FitDistance(const Track& track, std::size_t point_count, std::size_t side_limit = static_cast<std::size_t>(-1));
  // Stops the thread at its next block of legs and waits for it.
  ~FitDistance();
  FitDistance(const FitDistance&) = delete;
  FitDistance& operator=(const FitDistance&) = delete;

  // The distance at the next point of the track, `i` being its index in its segment. Called once
  // for every point, in track order. Inline: it runs for every record of the file.
  double next(const TrackPoint& p, std::size_t i) {
    const std::size_t k = k_++;
    if (k >= ahead_from_) {
      const std::size_t j = k - ahead_from_;
      if (j >= ready_) ready_ = published_.load(std::memory_order_acquire);
      if (j < ready_) {
        // A segment's first point adds 0.0, which leaves any distance as it is.
        distance_ += legs_[j];
        last_ = &p;
        return distance_;
      }
      take_over();
    }
    const GeoPosition here = geo_position(p.lon, p.lat);
    if (i > 0) distance_ += haversine_distance(kEarthRadiusMeters, previous_, here);
    previous_ = here;
    return distance_;
  }

  // The distance at the last point given to next().
  double total() const { return distance_; }

 private:
  // Measures the legs of the points from the `from`th on into legs_, publishing them a block at a
  // time, until they are all measured or the writing has taken over.
  void measure_ahead(const std::vector<TrackSegment>& segments, std::size_t from, std::size_t limit);
  // From the point reached on, every leg is measured here: the thread is told to stop.
  void take_over();

  std::size_t ahead_from_;  // the first point whose leg is measured on the side, while the side has it
  std::unique_ptr<double[]> legs_;  // of the points from ahead_from_ on; [0, published_) are final
  std::atomic<std::size_t> published_{0};
  std::atomic<bool> stop_{false};
  std::thread worker_;
  std::size_t ready_ = 0;  // published_ as last read
  std::size_t k_ = 0;      // the next point's index in the whole track
  const TrackPoint* last_ = nullptr;  // the point before, while legs come from the side
  GeoPosition previous_;
  double distance_ = 0.0;
};

}  // namespace km
