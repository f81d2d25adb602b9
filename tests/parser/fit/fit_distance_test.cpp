#include "parser/fit/fit_distance.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "model/geodesy.h"
#include "model/track.h"

namespace km {
namespace {

// Three segments, one of a single point, large enough that the last legs are measured on the side.
Track large_track() {
  Track t;
  std::size_t k = 0;
  for (const std::size_t size : {70000u, 1u, 90000u}) {
    TrackSegment& s = t.segments.emplace_back();
    for (std::size_t i = 0; i < size; ++i, ++k) {
      TrackPoint p;
      p.lat = 45.0 + static_cast<double>(k) * 1e-5;
      p.lon = 7.0 + std::sin(static_cast<double>(k) * 1e-3) * 1e-3;
      s.points.push_back(p);
    }
  }
  return t;
}

// Whether the side threads measure every leg ahead, some, or none before the writing reaches
// them, each distance is the same bits as the running sum measured in turn: the writing takes
// over from the threads wherever it finds a leg not yet measured, in the first block or a later
// one (the second of three blocks starts inside the last segment).
TEST(FitDistance, EveryDistanceIsTheRunningSumWhereverTheWritingTakesOver) {
  const Track t = large_track();
  std::size_t count = 0;
  for (const TrackSegment& s : t.segments) count += s.points.size();
  for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    for (const std::size_t side_limit : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{1024},
                                         std::size_t{1025}, std::size_t{40000}, static_cast<std::size_t>(-1)}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, limit " << side_limit);
      FitDistance distance(t, count, side_limit, threads);
      double sum = 0.0;
      std::size_t wrong = 0;
      for (const TrackSegment& s : t.segments) {
        for (std::size_t i = 0; i < s.points.size(); ++i) {
          if (i > 0) {
            sum += haversine_distance(kEarthRadiusMeters, s.points[i - 1].lon, s.points[i - 1].lat, s.points[i].lon,
                                      s.points[i].lat);
          }
          if (std::bit_cast<std::uint64_t>(distance.next(s.points[i], i)) != std::bit_cast<std::uint64_t>(sum)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(distance.total()), std::bit_cast<std::uint64_t>(sum));
    }
  }
}

}  // namespace
}  // namespace km
