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
// across a segment break). For a large track the legs of its later points are measured on
// threads of their own while the points before are written, each thread a block of them, sized
// so that each block is ready by the time the writing reaches it. The writing takes the legs the
// threads have published and measures any it reaches first itself, and from there on the rest of
// that block, so that a thread the system runs late never holds the writing up; the next block
// is taken from its thread again. Where no thread can be started, every leg is measured in turn.
// Either way the sums are the same bits.
class FitDistance {
 public:
  // `track` must outlive this object and not change while it lives. For tests: `side_limit` caps
  // the legs each thread measures before it stops, as a thread the system runs late would, and
  // `side_threads`, when not 0, is the number of threads for a large track.
  FitDistance(const Track& track, std::size_t point_count, std::size_t side_limit = static_cast<std::size_t>(-1),
              std::size_t side_threads = 0);
  // Stops the threads at their next block of legs and waits for them.
  ~FitDistance();
  FitDistance(const FitDistance&) = delete;
  FitDistance& operator=(const FitDistance&) = delete;

  // The distance at the next point of the track, `i` being its index in its segment. Called once
  // for every point, in track order. Inline: it runs for every record of the file.
  double next(const TrackPoint& p, std::size_t i) {
    const std::size_t k = k_++;
    if (k >= side_from_) {
      while (k >= block_end_) enter_next_block();
      if (k >= ready_) ready_ = blocks_[block_].begin + blocks_[block_].published.load(std::memory_order_acquire);
      if (k < ready_) {
        // A segment's first point adds 0.0, which leaves any distance as it is.
        distance_ += legs_[k - ahead_from_];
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
  // The legs of the points [begin, end) of the whole track, measured by one thread.
  struct Block {
    std::size_t begin = 0;
    std::size_t end = 0;
    alignas(64) std::atomic<std::size_t> published{0};  // legs [begin, begin + published) are final
    std::atomic<bool> stop{false};
    std::thread worker;
  };

  // Measures the legs of `block` into `legs` (its part of legs_), publishing them a run at a time,
  // until they are all measured, `limit` of them are, or the writing has taken over.
  void measure_ahead(const std::vector<TrackSegment>& segments, Block& block, double* legs, std::size_t limit);
  // Moves on to the block the next point's leg is in; past the last one, takes over.
  void enter_next_block();
  // From the point reached on, the legs of its block are measured here: its thread is told to stop.
  void take_over();

  std::size_t ahead_from_;  // the first point whose leg is measured on the side
  std::size_t side_from_;   // the next point whose leg may be taken from the side
  std::unique_ptr<double[]> legs_;  // of the points from ahead_from_ on
  std::unique_ptr<Block[]> blocks_;
  std::size_t block_count_ = 0;
  std::size_t block_ = static_cast<std::size_t>(-1);  // the block of the leg taken last
  std::size_t block_end_ = 0;  // where that block ends; 0 before the first
  std::size_t ready_ = 0;      // the legs before this one are published, as last read
  std::size_t k_ = 0;          // the next point's index in the whole track
  const TrackPoint* last_ = nullptr;  // the point before, when its leg came from the side
  GeoPosition previous_;
  double distance_ = 0.0;
};

}  // namespace km
