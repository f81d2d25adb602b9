#include "parser/fit/fit_distance.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "prefault/helper_threads.h"

namespace km {
namespace {

// From this many points on, legs are measured on the side, by one thread for each so many of
// them: starting a thread costs about what measuring some ten thousand legs does.
constexpr std::size_t kLegsAheadMinPoints = 40000;
constexpr std::size_t kPointsPerSideThread = 40000;
constexpr std::size_t kMaxSideThreads = 3;
// Legs are published, and a stop looked for, this many at a time.
constexpr std::size_t kLegsPerRun = 1024;

std::size_t side_thread_count(std::size_t points, std::size_t asked) {
  if (asked != 0) return asked;
  return std::clamp<std::size_t>(points / kPointsPerSideThread, 1, helper_threads(kMaxSideThreads));
}

// The writing measures the first legs itself while the threads measure the blocks after them.
// With one thread it keeps 55% (measuring and writing a point take twice as long as the thread's
// measuring alone), with more a share that leaves every block ready in time: the first block is
// done before the writing reaches it, and each later one has had the writing of those before.
constexpr std::size_t legs_ahead_from(std::size_t points, std::size_t threads) {
  return points / 20 * 11 / threads;
}

}  // namespace

FitDistance::FitDistance(const Track& track, std::size_t point_count, std::size_t side_limit,
                         std::size_t side_threads)
    : ahead_from_(static_cast<std::size_t>(-1)), side_from_(static_cast<std::size_t>(-1)) {
  if (point_count < kLegsAheadMinPoints) return;
  const std::size_t threads = side_thread_count(point_count, side_threads);
  const std::size_t from = legs_ahead_from(point_count, threads);
  try {
    // Left uninitialised: a thread writes each leg before it publishes it.
    legs_.reset(new double[point_count - from]);
    blocks_.reset(new Block[threads]);
  } catch (const std::bad_alloc&) {
    legs_.reset();
    blocks_.reset();
    return;
  }
  const std::size_t per_block = (point_count - from + threads - 1) / threads;
  for (std::size_t j = 0; j < threads; ++j) {
    blocks_[j].begin = from + std::min(point_count - from, j * per_block);
    blocks_[j].end = from + std::min(point_count - from, (j + 1) * per_block);
  }
  for (std::size_t j = 0; j < threads; ++j) {
    Block& block = blocks_[j];
    double* const legs = legs_.get() + (block.begin - from);
    try {
      block.worker = std::thread(
          [this, &track, &block, legs, side_limit] { measure_ahead(track.segments, block, legs, side_limit); });
    } catch (const std::exception&) {  // no thread, or no memory for one
      // The blocks without a thread stay unpublished: the writing takes over where it meets one.
      break;
    }
  }
  block_count_ = threads;
  ahead_from_ = side_from_ = from;
}

FitDistance::~FitDistance() {
  for (std::size_t j = 0; j < block_count_; ++j) blocks_[j].stop.store(true, std::memory_order_relaxed);
  for (std::size_t j = 0; j < block_count_; ++j) {
    if (blocks_[j].worker.joinable()) blocks_[j].worker.join();
  }
}

void FitDistance::enter_next_block() {
  block_ = block_ == static_cast<std::size_t>(-1) ? 0 : block_ + 1;
  if (block_ >= block_count_) {
    // More points than the track was said to have: none of them is measured ahead.
    block_ = block_count_ - 1;
    ready_ = 0;
    block_end_ = side_from_ = static_cast<std::size_t>(-1);
    return;
  }
  block_end_ = blocks_[block_].end;
  ready_ = blocks_[block_].begin;
}

void FitDistance::take_over() {
  blocks_[block_].stop.store(true, std::memory_order_relaxed);
  side_from_ = block_end_;
  // The same position, and so the same bits, as the thread would have measured the leg from.
  if (last_ != nullptr) previous_ = geo_position(last_->lon, last_->lat);
  last_ = nullptr;
}

// The length of the leg ending at each point of the block (0 for a segment's first point), in
// point order: the same values as measuring each leg where the point is written.
void FitDistance::measure_ahead(const std::vector<TrackSegment>& segments, Block& block, double* legs,
                                std::size_t limit) {
  const std::size_t want = std::min(block.end - block.begin, limit);
  std::size_t done = 0;
  std::size_t k = 0;
  for (const TrackSegment& segment : segments) {
    if (done == want) break;
    const std::size_t n = segment.points.size();
    if (k + n <= block.begin) {
      k += n;
      continue;
    }
    std::size_t i = block.begin > k ? block.begin - k : 0;
    GeoPosition previous;
    if (i > 0) previous = geo_position(segment.points[i - 1].lon, segment.points[i - 1].lat);
    for (; i < n && done < want; ++i) {
      const GeoPosition here = geo_position(segment.points[i].lon, segment.points[i].lat);
      legs[done++] = i == 0 ? 0.0 : haversine_distance(kEarthRadiusMeters, previous, here);
      previous = here;
      if (done % kLegsPerRun == 0) {
        block.published.store(done, std::memory_order_release);
        if (block.stop.load(std::memory_order_relaxed)) return;
      }
    }
    k += n;
  }
  block.published.store(done, std::memory_order_release);
}

}  // namespace km
