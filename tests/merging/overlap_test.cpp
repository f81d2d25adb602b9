/*
 * Checks track_time_range, which finds a track's earliest and latest point times, and
 * analyze_overlap, which compares two such spans. Tables give point times as nanosecond offsets,
 * and build turns them into tracks. The ratio is the shared time divided by the shorter span, with
 * a separate rule for spans under one second. The last tests take times from the ends of the range
 * of dates and a leap second.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "merging/overlap.h"
#include "support/merge_fixtures.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::at_ns;
using test::at_s;

// The 64-bit type matters: 100 * kSec is 100000000000, too large for 32 bits.
constexpr std::int64_t kSec = 1000000000;

// Point times as nanosecond offsets from the base; nullopt is an untimed point. Each inner list
// is one segment.
using Layout = std::vector<std::vector<std::optional<std::int64_t>>>;

// All points share one position, so only times can affect a result. The test on o asks whether an
// offset is present, so offset 0 gives a timed point at the base.
Track build(const Layout& layout) {
  Track t;
  for (const auto& seg : layout) {
    TrackSegment s;
    for (const auto& o : seg) {
      TrackPoint p = test::point(1.0, 2.0);
      if (o) p.time = at_ns(*o);
      s.points.push_back(p);
    }
    t.segments.push_back(s);
  }
  return t;
}

struct RangeCase {
  const char* name;
  Layout layout;
  // Start and end offsets, equal for a single timed point; nullopt when the track has no timed
  // point.
  std::optional<std::pair<std::int64_t, std::int64_t>> expected;
};

TEST(TrackTimeRangeTest, EarliestAndLatestByValue) {
  const RangeCase cases[] = {
      {"no segments", {}, std::nullopt},
      {"only empty segments", {{}, {}}, std::nullopt},
      {"untimed points only", {{std::nullopt, std::nullopt}}, std::nullopt},
      {"single timed point", {{5 * kSec}}, std::pair{5 * kSec, 5 * kSec}},
      {"untimed points ignored", {{std::nullopt, 3 * kSec, std::nullopt, 7 * kSec, std::nullopt}},
       std::pair{3 * kSec, 7 * kSec}},
      {"out of order", {{50 * kSec, 10 * kSec, 90 * kSec, 20 * kSec}}, std::pair{10 * kSec, 90 * kSec}},
      {"across segments with empty ones", {{}, {40 * kSec}, {}, {-3, 100 * kSec + 1}, {}},
       std::pair{std::int64_t{-3}, 100 * kSec + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TimeRange> range = track_time_range(build(c.layout));
    ASSERT_EQ(range.has_value(), c.expected.has_value());
    if (range) {
      EXPECT_EQ(range->start, at_ns(c.expected->first));
      EXPECT_EQ(range->end, at_ns(c.expected->second));
    }
  }
}

// A null error means the analysis must succeed. In rows that name an error, the ratio and overlay
// values are not read.
struct OverlapCase {
  const char* name;
  Layout a;
  Layout b;
  double ratio;
  bool overlay;
  const char* error = nullptr;
};

// Spans and their overlap count in whole seconds. With A from 0 to 100 s and B from 19.1 to 300 s,
// the shared 80.9 s count as 80, so the ratio is 80 / 100 = 0.8, and an overlay needs more than
// that.
TEST(AnalyzeOverlapTest, RatiosThresholdsAndErrors) {
  const std::int64_t s = kSec;
  // A span under one second has no length to divide by, so it counts as its start instant: the
  // ratio is 1 if that lies within the other span, both ends included, and 0 if not. A from 0 to
  // 0.9 s against B from 0.5 s gives 0, since 0 lies before B. When both are short, A's start is
  // the one tested, so swapping the tracks can change the answer.
  const OverlapCase cases[] = {
      {"neither timed names A", {{std::nullopt}}, {{std::nullopt}}, 0, false, kOverlapNoTimesA},
      {"A without points names A", {}, {{0, 10 * s}}, 0, false, kOverlapNoTimesA},
      {"B untimed names B", {{0, 10 * s}}, {{std::nullopt, std::nullopt}}, 0, false, kOverlapNoTimesB},
      {"untimed points do not widen the span", {{std::nullopt, 0, std::nullopt, 100 * s}}, {{0, 100 * s}}, 1.0, true},
      {"out of order uses extremes", {{100 * s, 0, 50 * s}}, {{0, 100 * s}}, 1.0, true},
      {"same span", {{0, 100 * s}}, {{0, 100 * s}}, 1.0, true},
      {"spans only touch", {{0, 100 * s}}, {{100 * s, 200 * s}}, 0.0, false},
      {"disjoint spans give zero, not negative", {{0, 100 * s}}, {{300 * s, 400 * s}}, 0.0, false},
      {"B disjoint before A", {{300 * s, 400 * s}}, {{0, 100 * s}}, 0.0, false},
      {"short wholly inside long", {{0, 1000 * s}}, {{100 * s, 200 * s}}, 1.0, true},
      {"overlap exactly 80 of 100 s is not overlay", {{0, 100 * s}}, {{20 * s, 300 * s}}, 0.8, false},
      {"overlap 81 of 100 s is overlay", {{0, 100 * s}}, {{19 * s, 300 * s}}, 0.81, true},
      {"overlap 80.9 s counts 80", {{0, 100 * s}}, {{19 * s + 100000000, 300 * s}}, 0.8, false},
      {"shorter span is B", {{0, 300 * s}}, {{-20 * s, 80 * s}}, 0.8, false},
      {"whole seconds of each span", {{0, 100 * s + 999999999}}, {{20 * s, 300 * s}}, 0.8, false},
      {"0.9 s span of A at an instant inside B", {{10 * s, 10 * s + 900000000}}, {{0, 100 * s}}, 1.0, true},
      {"0.9 s span of A counts as its start only", {{0, 900000000}}, {{500000000, 100 * s}}, 0.0, false},
      {"A single point at end of B", {{100 * s}}, {{0, 100 * s}}, 1.0, true},
      {"A single point one ns after end of B", {{100 * s + 1}}, {{0, 100 * s}}, 0.0, false},
      {"A single point at start of B", {{0}}, {{0, 100 * s}}, 1.0, true},
      {"A single point one ns before B", {{-1}}, {{0, 100 * s}}, 0.0, false},
      {"B single point before A", {{10 * s, 100 * s}}, {{5 * s}}, 0.0, false},
      {"B single point inside A", {{10 * s, 100 * s}}, {{50 * s}}, 1.0, true},
      {"B single point at end of A", {{10 * s, 100 * s}}, {{100 * s}}, 1.0, true},
      {"B single point after A", {{10 * s, 100 * s}}, {{100 * s + 1}}, 0.0, false},
      {"both single at the same instant", {{7 * s}}, {{7 * s}}, 1.0, true},
      {"both single apart", {{7 * s}}, {{8 * s}}, 0.0, false},
      {"both short, A start inside B", {{1 * s + 500000000}}, {{1 * s, 1 * s + 900000000}}, 1.0, true},
      {"both short, B start inside A only", {{1 * s, 1 * s + 900000000}}, {{1 * s + 500000000}}, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<OverlapAnalysis> r = analyze_overlap(build(c.a), build(c.b));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), AppError::edit(c.error));
      continue;
    }
    // The message is read only when the assertion fails, so error() is not called on a successful
    // result.
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_DOUBLE_EQ(r->overlap_ratio, c.ratio);
    EXPECT_EQ(r->is_overlay, c.overlay);
  }
}

// The span of A covers over 500,000 years, which does not fit in 64-bit nanoseconds, so the
// analysis must measure it in a coarser or wider form.
TEST(AnalyzeOverlapTest, TimesAtTheEndsOfTheRangeOfDates) {
  const TimeValue earliest = test::utc(-262143, 1, 1);
  const TimeValue latest = test::utc(262142, 12, 31, 23, 59, 59, 999999999);
  Track a = test::track({test::segment({test::point(0, 0, earliest), test::point(0, 0, latest)})});
  // B is a single instant at the very end of A, which counts as inside.
  Track b = test::track({test::segment({test::point(0, 0, latest)})});
  const Result<OverlapAnalysis> r = analyze_overlap(a, b);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->overlap_ratio, 1.0);
  // Two single instants at opposite ends of the range share nothing.
  const Result<OverlapAnalysis> apart = analyze_overlap(test::track({test::segment({test::point(0, 0, earliest)})}),
                                                        test::track({test::segment({test::point(0, 0, latest)})}));
  ASSERT_TRUE(apart.ok());
  EXPECT_EQ(apart->overlap_ratio, 0.0);
}

TEST(AnalyzeOverlapTest, LeapSecondCountsAsItsOwnSecond) {
  // 2016-12-31T23:59:60 lies between :59 and the next day's 00:00:00.
  const TimeValue leap = TimeValue::from_civil({2016, 12, 31, 23, 59, 60, 0}).value();
  // A single instant is judged by whether it lies within B. The expected ratio of 1 therefore
  // needs the leap second to sort after 23:59:00 and no later than the following midnight.
  Track a = test::track({test::segment({test::point(0, 0, leap)})});
  Track b = test::track({test::segment(
      {test::point(0, 0, test::utc(2016, 12, 31, 23, 59, 0)), test::point(0, 0, test::utc(2017, 1, 1, 0, 0, 0))})});
  const Result<OverlapAnalysis> r = analyze_overlap(a, b);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->overlap_ratio, 1.0);
}

}  // namespace
}  // namespace km
