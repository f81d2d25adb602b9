#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "editing/spike.h"
#include "model/geodesy.h"
#include "support/editing_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::track;
using test::utc;

const TimeValue kT0 = utc(2024, 5, 1, 10);
std::optional<TimeValue> at_ms(std::int64_t ms) { return kT0.plus_milliseconds(ms); }

// Out to (0, 0.001) and straight back: d_prev = d_next = about 111.195 m, direct 0.
Track out_and_back(std::optional<TimeValue> tp, std::optional<TimeValue> tq, std::optional<TimeValue> tn) {
  return track({segment({point(0, 0, tp), point(0, 0.001, tq), point(0, 0, tn)})});
}

const double kLeg = haversine_distance(kEarthRadiusMeters, 0, 0, 0.001, 0);

TEST(SpikeDetection, NothingToExamine) {
  const Track cases[] = {
      Track{},
      track({segment({}), segment({point(0, 0), point(1, 1)}), segment({point(5, 5)})}),
      // A jump across a segment boundary is never examined.
      track({segment({point(0, 0), point(0, 0.001)}), segment({point(0, 0), point(0, 0.001)})}),
      // The way through Q equals the direct way (all three at one place): 1.5 * 0 >= 0.
      track({segment({point(1, 1), point(1, 1), point(1, 1)})}),
      // A straight line: no detour.
      track({segment({point(0, 0, at_ms(0)), point(0, 0.001, at_ms(1)), point(0, 0.002, at_ms(2))})}),
  };
  for (const Track& t : cases) EXPECT_TRUE(find_spike_candidates(t, 1.0).empty());
}

TEST(SpikeDetection, SpeedsAndSeverities) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Track t;
    double threshold;
    std::optional<double> speed;  // empty: not reported
    double severity;
  } cases[] = {
      {"TimedAboveThreshold", out_and_back(at_ms(0), at_ms(1000), at_ms(2000)), 100, kLeg, kLeg / 100 - 1},
      {"TimedBelowThreshold", out_and_back(at_ms(0), at_ms(1000), at_ms(2000)), 120, std::nullopt, 0},
      {"TimedEqualIsNotReported", out_and_back(at_ms(0), at_ms(1000), at_ms(2000)), kLeg, std::nullopt, 0},
      {"LargerOfTheTwoLegs", out_and_back(at_ms(0), at_ms(500), at_ms(2500)), 100, kLeg / 0.5, 1.0},
      {"UntimedUsesRatio", out_and_back(std::nullopt, std::nullopt, std::nullopt), 100, 2 * kLeg * 100, 1.0},
      {"OneTimeMissing", out_and_back(at_ms(0), std::nullopt, at_ms(2000)), 100, 2 * kLeg * 100, 1.0},
      {"ZeroStepIsInfinite", out_and_back(at_ms(0), at_ms(0), at_ms(1000)), 100, inf, 1.0},
      {"SubMillisecondStepIsInfinite", out_and_back(kT0, TimeValue{kT0.days, kT0.second_of_day, 400000}, at_ms(1000)),
       100, inf, 1.0},
      {"StepsTakeNoSign", out_and_back(at_ms(2000), at_ms(1000), at_ms(0)), 100, kLeg, kLeg / 100 - 1},
      // 1.000999999 s steps count as 1.000 s: whole milliseconds, truncated.
      {"StepsAreWholeMilliseconds",
       out_and_back(kT0, TimeValue{kT0.days, kT0.second_of_day + 1, 999999},
                    TimeValue{kT0.days, kT0.second_of_day + 2, 1999998}),
       100, kLeg, kLeg / 100 - 1},
      {"ZeroThresholdTimed", out_and_back(at_ms(0), at_ms(1000), at_ms(2000)), 0, kLeg, 1.0},
      {"ZeroThresholdUntimed", out_and_back(std::nullopt, std::nullopt, std::nullopt), 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = find_spike_candidates(c.t, c.threshold);
    if (!c.speed) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    const SpikeCandidate& s = found[0];
    EXPECT_EQ(s.point_index, 1u);
    EXPECT_EQ(s.segment_index, 0u);
    EXPECT_EQ(s.local_index, 1u);
    EXPECT_EQ(s.lat, 0.0);
    EXPECT_EQ(s.lon, 0.001);
    EXPECT_DOUBLE_EQ(s.distance_from_prev, kLeg);
    EXPECT_DOUBLE_EQ(s.distance_from_next, kLeg);
    if (std::isinf(*c.speed)) EXPECT_TRUE(std::isinf(s.implied_speed));
    else EXPECT_DOUBLE_EQ(s.implied_speed, *c.speed);
    EXPECT_DOUBLE_EQ(s.severity, c.severity);
  }
}

// Q at (lat, 0.001) between P at (0, 0) and N at (0, 0.002); P to N is about 222.4 m.
Track detour_track(double lat, bool timed) {
  const auto at = [&](std::int64_t ms) { return timed ? at_ms(ms) : std::nullopt; };
  return track({segment({point(0, 0, at(0)), point(lat, 0.001, at(1000)), point(0, 0.002, at(2000))})});
}

double detour_of(double lat) {
  return haversine_distance(kEarthRadiusMeters, 0, 0, 0.001, lat) +
         haversine_distance(kEarthRadiusMeters, 0.001, lat, 0.002, 0);
}
const double kDirect = haversine_distance(kEarthRadiusMeters, 0, 0, 0.002, 0);

TEST(SpikeDetection, UntimedRatioAgainstTheLimit) {
  const struct {
    const char* name;
    double lat;
    bool reported;
  } cases[] = {
      {"RatioTwoIsNotASpike", 0.001732, false},  // a detour (ratio > 1.5) but not above 3.0
      {"RatioFiveIsASpike", 0.0049, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double ratio = detour_of(c.lat) / kDirect;
    ASSERT_GT(ratio, 1.5);
    const auto found = find_spike_candidates(detour_track(c.lat, false), 20);
    ASSERT_EQ(found.size(), c.reported ? 1u : 0u);
    if (!c.reported) continue;
    EXPECT_GT(ratio, 4.9);
    EXPECT_DOUBLE_EQ(found[0].implied_speed, ratio * 20);
    EXPECT_EQ(found[0].severity, 1.0);
  }
  // With times, the ratio-two point is judged by its speed instead.
  EXPECT_EQ(find_spike_candidates(detour_track(0.001732, true), 20).size(), 1u);
}

// The latitude of Q at which `excess` (zero exactly on the boundary) is first exactly 0, and the
// next latitude above it, where it is positive; searched one double at a time.
struct Boundary {
  double at;
  double above;
};
std::optional<Boundary> find_boundary(const std::function<double(double)>& excess) {
  double lo = 0.0;
  double hi = 0.01;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (excess(mid) < 0 ? lo : hi) = mid;
  }
  double lat = lo;
  for (int k = 0; k < 4000; ++k) lat = std::nextafter(lat, 0.0);
  for (int k = 0; k < 8000; ++k, lat = std::nextafter(lat, 1.0)) {
    if (excess(lat) != 0.0) continue;
    double above = std::nextafter(lat, 1.0);
    while (!(excess(above) > 0.0)) above = std::nextafter(above, 1.0);
    return Boundary{lat, above};
  }
  return std::nullopt;
}

// Both limits are strict: a detour of exactly 1.5 times the direct way is not examined, and an
// untimed ratio of exactly 3.0 does not count.
TEST(SpikeDetection, DetourFactorAndRatioLimitAreStrict) {
  const struct {
    const char* name;
    bool timed;
    std::function<double(double)> excess;
  } cases[] = {
      {"DetourFactor", true, [](double lat) { return detour_of(lat) - kSpikeDetourFactor * kDirect; }},
      {"RatioLimit", false, [](double lat) { return detour_of(lat) / kDirect - kSpikeRatioLimit; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto boundary = find_boundary(c.excess);
    ASSERT_TRUE(boundary);
    EXPECT_TRUE(find_spike_candidates(detour_track(boundary->at, c.timed), 1.0).empty());
    EXPECT_EQ(find_spike_candidates(detour_track(boundary->above, c.timed), 1.0).size(), 1u);
  }
}

// A point without a position (a file's "NaN", "1e400" or "-1e400") is passed over: it is never
// reported, its neighbours are measured against each other, and a spike beside it is found as if
// it were not there.
TEST(SpikeDetection, PointWithoutPositionIsPassedOver) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TrackPoint p = point(0, 0, at_ms(0));
  const TrackPoint q = point(0, 0.001, at_ms(1000));
  const TrackPoint n = point(0, 0, at_ms(2000));
  // A straight line at 11 m/s, far below the 100 m/s the out-and-back runs at.
  const auto line = [](double lon_step, int k) { return point(0, lon_step * k, at_ms(1000 * k)); };
  const struct {
    const char* name;
    std::vector<TrackPoint> before_unplaced;  // the point without a position goes between these
    std::vector<TrackPoint> after_unplaced;
    std::optional<std::uint64_t> spike_at;   // the out-and-back's Q, where there is one
  } cases[] = {
      {"First", {}, {p, q, n}, 2},
      {"BeforeTheSpike", {p}, {q, n}, 2},
      {"AfterTheSpike", {p, q}, {n}, 1},
      {"Last", {p, q, n}, {}, 1},
      {"AloneBetweenTwo", {p}, {q}, std::nullopt},
      {"InAStraightLine", {line(1e-4, 0), line(1e-4, 1)}, {line(1e-4, 3), line(1e-4, 4)}, std::nullopt},
  };
  const struct {
    const char* name;
    double lat;
    double lon;
  } unplaced[] = {{"NaNLatitude", nan, 0.0005}, {"InfiniteLongitude", 0, inf}, {"MinusInfinity", -inf, -inf}};
  for (const auto& c : cases) {
    for (const auto& u : unplaced) {
      SCOPED_TRACE(std::string(c.name) + " " + u.name);
      Track t = track({segment({})});
      auto& points = t.segments[0].points;
      points = c.before_unplaced;
      points.push_back(point(u.lat, u.lon, at_ms(1500)));
      points.insert(points.end(), c.after_unplaced.begin(), c.after_unplaced.end());
      const auto found = find_spike_candidates(t, 5);
      ASSERT_EQ(found.size(), c.spike_at ? 1u : 0u);
      if (!c.spike_at) continue;
      EXPECT_EQ(found[0].local_index, *c.spike_at);
      EXPECT_EQ(found[0].point_index, *c.spike_at);
      EXPECT_DOUBLE_EQ(found[0].implied_speed, kLeg);
      EXPECT_DOUBLE_EQ(found[0].distance_from_prev, kLeg);
      EXPECT_DOUBLE_EQ(found[0].distance_from_next, kLeg);
    }
  }
}

TEST(SpikeDetection, FigureFromTheOutAndBackCase) {
  const auto found = find_spike_candidates(out_and_back(at_ms(0), at_ms(1000), at_ms(2000)), 100);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].implied_speed, 111.195, 1e-3);
  EXPECT_NEAR(found[0].severity, 0.112, 1e-3);
  const auto untimed = find_spike_candidates(out_and_back(std::nullopt, std::nullopt, std::nullopt), 100);
  ASSERT_EQ(untimed.size(), 1u);
  EXPECT_NEAR(untimed[0].implied_speed, 22239.0, 1.0);
}

TEST(SpikeDetection, IndicesCountEverySegment) {
  Track t = track({segment({point(5, 5), point(5, 5.1)}), segment({}),
                   segment({point(0, 0), point(0, 0.001), point(0, 0), point(0, 0.0001), point(0, 0.001),
                            point(0, 0)})});
  const auto found = find_spike_candidates(t, 10);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].point_index, 3u);
  EXPECT_EQ(found[0].segment_index, 2u);
  EXPECT_EQ(found[0].local_index, 1u);
  EXPECT_EQ(found[1].point_index, 6u);
  EXPECT_EQ(found[1].local_index, 4u);
  for (const auto& s : found) EXPECT_NE(s.local_index, 5u) << "the last point is never reported";
}

}  // namespace
}  // namespace km
