/*
 * Checks the sequential merge, which puts two timed tracks one after the other and bridges the gap
 * with interpolated points. The track with the earlier first time leads and supplies the metadata;
 * each track is flattened and sorted by itself before the two parts are joined. The expected
 * bridge values follow from one rule: n points split the gap into n + 1 equal steps, where n is
 * the number of whole seconds, at most 60. Sorting, flattening and gap filling also have direct
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "merging/sequential.h"
#include "support/merge_fixtures.h"
#include "support/merge_points.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::collect_all_points;
using test::sort_points_by_time;
using test::collect_gap_fillers;

using test::at_ms;
using test::at_ns;
using test::ms_segment;
using test::ms_track;

// The merge returns one segment whatever the layout of its inputs. The check is non-fatal because
// this function returns a value.
std::vector<TrackPoint> merged_points(const Track& t) {
  EXPECT_EQ(t.segments.size(), 1u);
  return t.segments.empty() ? std::vector<TrackPoint>{} : t.segments.front().points;
}

TEST(MergeSequentialTest, FailsWithoutTimes) {
  struct Case {
    const char* name;
    Track a;
    Track b;
    const char* text;
  };
  const Case cases[] = {
      {"neither timed", ms_track({std::nullopt}), ms_track({std::nullopt}), kSequentialNoTimesA},
      {"A empty, B timed", Track{}, ms_track({0}), kSequentialNoTimesA},
      {"A timed, B untimed", ms_track({0, 1000}), ms_track({std::nullopt}), kSequentialNoTimesB},
      {"A timed, B without points", ms_track({0}), test::track({test::segment({})}), kSequentialNoTimesB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Track> r = merge_sequential(c.a, c.b);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::edit(c.text));
  }
}

// Puts the name into the metadata strings, source path and extensions, so a field taken from the
// wrong track is visible. The offsets must not be empty, because the first is read for the
// metadata time; if it is absent, 0 is used. Adding lat keeps the points of two tracks apart.
Track described(const char* name, std::initializer_list<std::optional<std::int64_t>> offsets, double lat) {
  Track t = ms_track(offsets);
  for (TrackPoint& p : t.segments[0].points) p.lat += lat;
  t.metadata.name = name;
  t.metadata.activity_type = std::string(name) + "-type";
  t.metadata.description = std::string(name) + "-description";
  t.metadata.creator = std::string(name) + "-creator";
  t.metadata.time = at_ms(offsets.begin()->value_or(0));
  t.metadata.properties[kFitSkippedRecordsProperty] = name;
  t.source_path = std::string("/tracks/") + name + ".gpx";
  t.extensions = {std::string("<ext>") + name + "</ext>"};
  return t;
}

// The start times are compared to the nanosecond: B at -1 ns leads, while equal starts leave A in
// front. The names are joined in output order, the other metadata and the source path come from
// the leading track, and the extensions of both are dropped.
TEST(MergeSequentialTest, EarlierTrackComesFirstWithItsMetadata) {
  struct Case {
    const char* name;
    std::int64_t start_b_ns;
    bool b_first;
  };
  const Case cases[] = {
      {"B starts later", 10000000000, false},
      {"B starts earlier", -10000000000, true},
      {"equal starts keep A first", 0, false},
      {"B earlier by one ns", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Track a = described("A", {0, 1000}, 100.0);
    Track b = described("B", {0}, 200.0);
    b.segments[0].points[0].time = at_ns(c.start_b_ns);
    const Track a_before = a;
    const Track b_before = b;
    const Result<Track> r = merge_sequential(a, b);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(a, a_before);
    EXPECT_EQ(b, b_before);
    const Track& first = c.b_first ? b : a;
    const Track& second = c.b_first ? a : b;
    EXPECT_EQ(r->metadata.name, *first.metadata.name + " + " + *second.metadata.name);
    EXPECT_EQ(r->metadata.activity_type, first.metadata.activity_type);
    EXPECT_EQ(r->metadata.description, first.metadata.description);
    EXPECT_EQ(r->metadata.creator, first.metadata.creator);
    EXPECT_EQ(r->metadata.time, first.metadata.time);
    EXPECT_EQ(r->metadata.properties, first.metadata.properties);
    EXPECT_EQ(r->source_path, first.source_path);
    EXPECT_TRUE(r->extensions.empty());
    const std::vector<TrackPoint> points = merged_points(*r);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), first.segments[0].points.front());
    EXPECT_EQ(points.back(), second.segments[0].points.back());
  }
}

// The separator is used when both names are present. A single present name is taken unchanged, and
// with neither the merged name stays absent.
TEST(MergeSequentialTest, MergedName) {
  using Name = std::optional<std::string>;
  struct Case {
    Name a;
    Name b;
    Name expected;
  };
  const Case cases[] = {
      {"Morning", "Evening", "Morning + Evening"},
      {"Morning", std::nullopt, "Morning"},
      {std::nullopt, "Evening", "Evening"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "Evening", " + Evening"},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    Track a = ms_track({0});
    Track b = ms_track({5000});
    a.metadata.name = c.a;
    b.metadata.name = c.b;
    const Result<Track> r = merge_sequential(a, b);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->metadata.name, c.expected) << c.a.value_or("<none>") << " / " << c.b.value_or("<none>");
  }
}

// Offsets of the bridge times from end_first, in milliseconds.
std::vector<std::int64_t> bridge_offsets(std::int64_t gap_ms) {
  // The first track ends at 0, so bridge times are already offsets from its end. The gap may be
  // negative but not below -5000, or the second track would start earlier and the merge would swap
  // the two.
  const Result<Track> r = merge_sequential(ms_track({-5000, 0}), ms_track({gap_ms, gap_ms + 5000}));
  EXPECT_TRUE(r.ok());
  const std::vector<TrackPoint> points = merged_points(*r);
  std::vector<std::int64_t> offsets;
  // Two input points stand on each side of the bridge. Adding 2 to i, rather than subtracting it
  // from the size, avoids an unsigned wrap when the result is very short.
  for (std::size_t i = 2; i + 2 < points.size(); ++i) {
    offsets.push_back(difference(*points[i].time, at_ms(0)).whole_milliseconds());
  }
  EXPECT_EQ(points.size(), offsets.size() + 4);
  return offsets;
}

// Point i lies at gap * i / (n + 1) from the end of the first part, cut to whole milliseconds. For
// 10 s, n is 10 and the step 10000 / 11, giving 909, 1818 and so on up to 9090. For 100 s, n is
// capped at 60, so the first offset is 100000 / 61 = 1639 and the last 98360.
TEST(MergeSequentialTest, BridgeCountAndTimes) {
  struct Case {
    const char* name;
    std::int64_t gap_ms;
    std::vector<std::int64_t> expected;  // empty with count > 0: check the count and ends only
    std::size_t count;
    std::int64_t first = 0;
    std::int64_t last = 0;
  };
  const Case cases[] = {
      {"exactly 1 s", 1000, {500}, 1},
      {"0.999 s", 999, {}, 0},
      {"touching", 0, {}, 0},
      {"overlapping", -3000, {}, 0},
      {"exactly 10 s", 10000, {909, 1818, 2727, 3636, 4545, 5454, 6363, 7272, 8181, 9090}, 10},
      {"10.999 s still 10 points", 10999, {999, 1999, 2999, 3999, 4999, 5999, 6999, 7999, 8999, 9999}, 10},
      {"exactly 60 s", 60000, {}, 60, 983, 59016},
      {"61 s capped", 61000, {}, 60, 1000, 60000},
      {"100 s capped", 100000, {}, 60, 1639, 98360},
      {"five hours capped", 5 * 3600 * 1000, {}, 60, 295081, 17704918},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int64_t> offsets = bridge_offsets(c.gap_ms);
    ASSERT_EQ(offsets.size(), c.count);
    if (!c.expected.empty()) {
      EXPECT_EQ(offsets, c.expected);
    }
    if (c.count > 0 && c.expected.empty()) {
      EXPECT_EQ(offsets.front(), c.first);
      EXPECT_EQ(offsets.back(), c.last);
    }
    // Times must rise strictly and stay inside the gap, so no bridge point repeats the time of
    // another or of either end.
    for (std::size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]);
    for (std::int64_t o : offsets) {
      EXPECT_GT(o, 0);
      EXPECT_LT(o, c.gap_ms);
    }
  }
}

// B starts at 5 s, before A ends at 10 s, so the gap is negative and nothing is inserted. The
// parts are neither interleaved nor sorted as a whole: the result runs 0, 10000, 5000, 20000 and
// steps back at the junction.
TEST(MergeSequentialTest, NoBridgeMeansDirectJunctionEvenBackwards) {
  const Track a = ms_track({0, 10000});
  const Track b = ms_track({5000, 20000});
  const Result<Track> r = merge_sequential(a, b);
  ASSERT_TRUE(r.ok());
  const std::vector<TrackPoint> points = merged_points(*r);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[1], a.segments[0].points[1]);
  EXPECT_EQ(points[2], b.segments[0].points[0]);
  EXPECT_LT(*points[2].time, *points[1].time);
}

// A gap of three seconds gives three points at quarters of the way: times 750, 1500 and 2250,
// latitudes 10.75, 11.5 and 12.25, longitudes 19, 18 and 17. Elevation is interpolated only when
// both ends have one.
TEST(MergeSequentialTest, BridgePositionsAndChannels) {
  TrackPoint p = test::point(10.0, 20.0, at_ms(0));
  TrackPoint q = test::point(13.0, 16.0, at_ms(3000));
  // Both ends carry identical sensor values and extensions, so finding none on the bridge points
  // shows that these are left out even where the ends agree.
  for (TrackPoint* e : {&p, &q}) {
    e->heart_rate = 150;
    e->cadence = 90;
    e->power = 250;
    e->temperature = 21.5;
    e->speed = 7.0;
    e->unknown_extensions = {"<x/>"};
  }
  struct Case {
    const char* name;
    std::optional<double> p_elevation;
    std::optional<double> q_elevation;
    std::vector<std::optional<double>> expected_elevations;
  };
  const Case cases[] = {
      {"both elevations", 100.0, 140.0, {110.0, 120.0, 130.0}},
      {"only P", 100.0, std::nullopt, {std::nullopt, std::nullopt, std::nullopt}},
      {"only Q", std::nullopt, 140.0, {std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.elevation = c.p_elevation;
    q.elevation = c.q_elevation;
    const Result<Track> r = merge_sequential(test::track({test::segment({p})}), test::track({test::segment({q})}));
    ASSERT_TRUE(r.ok());
    const std::vector<TrackPoint> points = merged_points(*r);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0], p);
    EXPECT_EQ(points[4], q);
    for (std::size_t i = 1; i <= 3; ++i) {
      const TrackPoint& bridge = points[i];
      const double f = static_cast<double>(i) / 4.0;
      EXPECT_DOUBLE_EQ(bridge.lat, 10.0 + 3.0 * f);
      EXPECT_DOUBLE_EQ(bridge.lon, 20.0 - 4.0 * f);
      EXPECT_EQ(bridge.elevation.has_value(), c.expected_elevations[i - 1].has_value());
      if (bridge.elevation) {
        EXPECT_DOUBLE_EQ(*bridge.elevation, *c.expected_elevations[i - 1]);
      }
      EXPECT_EQ(bridge.time, at_ms(750 * static_cast<std::int64_t>(i)));
      EXPECT_FALSE(bridge.heart_rate || bridge.cadence || bridge.power || bridge.temperature || bridge.speed);
      EXPECT_TRUE(bridge.unknown_extensions.empty());
    }
  }
}

// Only the offset into the gap is cut to milliseconds; it is added to the full end time. One
// second gives one point at 500 ms, and the 123456 ns of the end remain, which makes 500123456.
TEST(MergeSequentialTest, SubMillisecondPartOfEndCarriesIntoBridgeTimes) {
  const Result<Track> r = merge_sequential(test::track({test::segment({test::point(0, 0, at_ns(123456))})}),
                                           test::track({test::segment({test::point(1, 1, at_ns(1000123456))})}));
  ASSERT_TRUE(r.ok());
  const std::vector<TrackPoint> points = merged_points(*r);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1].time, at_ns(500123456));
  EXPECT_DOUBLE_EQ(points[1].lat, 0.5);
}

// Sorting covers all segments of a part together. The first part becomes untimed, untimed, 1000,
// 2000, 3000; in the second, the two points at 12000 keep their document order, so latitude 1001
// precedes 1102.
TEST(MergeSequentialTest, EachPartSortedByTimeWithUntimedFirst) {
  // First track over two segments, out of order, with untimed points; second track likewise.
  Track a = test::track({ms_segment({3000, std::nullopt, 1000}), test::segment({}), ms_segment({2000, std::nullopt})});
  Track b = test::track({ms_segment({std::nullopt, 12000}), ms_segment({std::nullopt, 11000, 12000})});
  // Tell points apart: lat = 100 * segment + index, plus 1000 in the second track.
  for (Track* t : {&a, &b}) {
    for (std::size_t s = 0; s < t->segments.size(); ++s) {
      for (std::size_t i = 0; i < t->segments[s].points.size(); ++i) {
        t->segments[s].points[i].lat = static_cast<double>(100 * s + i + (t == &b ? 1000 : 0));
      }
    }
  }
  const Result<Track> r = merge_sequential(a, b);
  ASSERT_TRUE(r.ok());
  const std::vector<TrackPoint> points = merged_points(*r);
  // end_first = 3 s, start_second = 11 s: gap 8 s, so 8 bridge points.
  ASSERT_EQ(points.size(), 5u + 8u + 5u);
  const std::vector<double> first_lats = {1, 201, 2, 200, 0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(points[i].lat, first_lats[i]) << i;
  const std::vector<double> second_lats = {1000, 1100, 1101, 1001, 1102};
  // The second part starts at index 13, after 5 sorted points and 8 bridge points.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(points[13 + i].lat, second_lats[i]) << i;
  // The bridge runs in position from the last sorted point of the first part to the first
  // (untimed) point of the second part, and in time from 3 s to 11 s.
  EXPECT_DOUBLE_EQ(points[5].lat, 1000.0 / 9.0);
  EXPECT_DOUBLE_EQ(points[12].lat, 8000.0 / 9.0);
  EXPECT_DOUBLE_EQ(points[5].lon, points[4].lon + (points[13].lon - points[4].lon) / 9.0);
  // Eight points make nine steps of the 8000 ms gap: 8000 / 9 is cut to 888 and 64000 / 9 to 7111.
  EXPECT_EQ(points[5].time, at_ms(3000 + 888));
  EXPECT_EQ(points[12].time, at_ms(3000 + 7111));
}

// Position and time come from different points here. The untimed point at (9, 3) sorts ahead of
// the timed one and is the bridge's target, while the gap ends at the first known time, 2000. Two
// points split it into thirds: latitudes 3 and 6, times 666 and 1333.
TEST(MergeSequentialTest, BridgeLeadsToFirstUntimedPointOfSecondPart) {
  Track a = test::track({test::segment({test::point(0.0, 0.0, at_ms(0))})});
  Track b = test::track({test::segment({test::point(50.0, 50.0, at_ms(2000)), test::point(9.0, 3.0)})});
  const Result<Track> r = merge_sequential(a, b);
  ASSERT_TRUE(r.ok());
  const std::vector<TrackPoint> points = merged_points(*r);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[3], b.segments[0].points[1]);
  EXPECT_DOUBLE_EQ(points[1].lat, 3.0);
  EXPECT_DOUBLE_EQ(points[2].lat, 6.0);
  EXPECT_EQ(points[1].time, at_ms(666));
  EXPECT_EQ(points[2].time, at_ms(1333));
}

// An end point without a position (a file's "NaN" or "1e400") is kept, but the bridge runs from
// the nearest point with a position on each side, and there is none without a place on one side.
TEST(MergeSequentialTest, BridgeRunsBetweenPointsWithAPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TrackPoint a1 = test::point(10.0, 20.0, at_ms(0));
  const TrackPoint a2 = test::point(11.0, 21.0, at_ms(1000));
  const TrackPoint b1 = test::point(14.0, 24.0, at_ms(4000));
  const TrackPoint b2 = test::point(15.0, 25.0, at_ms(5000));
  // One coordinate that is not finite is enough to leave a point without a position, whichever of
  // the two it is.
  const TrackPoint unplaced[] = {test::point(nan, 0.0, at_ms(1000)), test::point(0.0, -inf, at_ms(1000)),
                                 test::point(inf, nan, at_ms(4000))};
  struct Case {
    const char* name;
    std::vector<TrackPoint> a;
    std::vector<TrackPoint> b;
    std::optional<std::pair<TrackPoint, TrackPoint>> ends;  // none: no bridge
  };
  // The gap is still measured from 1000 to 4000, the last and first times of the parts, even where
  // the position comes from another point. In the first case the bridge leaves from a1's position,
  // although a1 is at time 0, and its first point is at 1750 with latitude 11.
  const Case cases[] = {
      {"first part ends without a position", {a1, unplaced[0]}, {b1, b2}, std::pair{a1, b1}},
      {"first part's only point without one", {unplaced[1]}, {b1, b2}, std::nullopt},
      {"second part starts without a position", {a1, a2}, {unplaced[2], b2}, std::pair{a2, b2}},
      {"second part has none", {a1, a2}, {unplaced[2]}, std::nullopt},
      {"both ends without", {a1, unplaced[1]}, {unplaced[2], b2}, std::pair{a1, b2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Track a;
    a.segments.push_back(TrackSegment{c.a});
    Track b;
    b.segments.push_back(TrackSegment{c.b});
    const Result<Track> r = merge_sequential(a, b);
    ASSERT_TRUE(r.ok());
    const std::vector<TrackPoint> points = merged_points(*r);
    const std::size_t bridges = c.ends ? 3 : 0;  // the times leave a gap of three seconds
    ASSERT_EQ(points.size(), c.a.size() + bridges + c.b.size());
    // Every input point is kept as it is, the one without a position included.
    for (std::size_t i = 0; i < c.a.size(); ++i) EXPECT_EQ(points[i].time, c.a[i].time);
    // Times identify the points, because a NaN coordinate is unequal even to itself and comparing
    // coordinates would fail.
    for (std::size_t i = 0; i < c.b.size(); ++i) EXPECT_EQ(points[c.a.size() + bridges + i].time, c.b[i].time);
    for (std::size_t i = 1; i <= bridges; ++i) {
      // The bridge follows the first part directly, so i = 1 is index c.a.size(). Without ends the
      // loop does not run, which is what allows c.ends to be dereferenced below.
      const TrackPoint& bridge = points[c.a.size() - 1 + i];
      const auto& [from, to] = *c.ends;
      const double f = static_cast<double>(i) / 4.0;
      EXPECT_DOUBLE_EQ(bridge.lat, from.lat + (to.lat - from.lat) * f);
      EXPECT_DOUBLE_EQ(bridge.lon, from.lon + (to.lon - from.lon) * f);
      EXPECT_EQ(bridge.time, at_ms(1000 + 750 * static_cast<std::int64_t>(i)));
    }
  }
}

// Latitude holds the original index. The three points at time 5 have indices 0, 3 and 7 and must
// come out in that order, as must 2 and 6 at time 3 and the untimed 1 and 4.
TEST(SortPointsByTimeTest, StableWithUntimedFirst) {
  std::vector<TrackPoint> points = ms_segment({5, std::nullopt, 3, 5, std::nullopt, 1, 3, 5}).points;
  sort_points_by_time(points);
  // Original indices (lat) in the expected order.
  const std::vector<double> expected = {1, 4, 5, 2, 6, 0, 3, 7};
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(points[i].lat, expected[i]) << i;

  std::vector<TrackPoint> none;
  sort_points_by_time(none);
  EXPECT_TRUE(none.empty());
  // With no times at all the points rank as equal, so the order must not change; the index in the
  // latitude would reveal a swap.
  std::vector<TrackPoint> untimed = ms_segment({std::nullopt, std::nullopt, std::nullopt}).points;
  sort_points_by_time(untimed);
  EXPECT_EQ(untimed, ms_segment({std::nullopt, std::nullopt, std::nullopt}).points);
}

// Empty segments add nothing, wherever they stand, and a track without segments gives an empty
// vector rather than an error.
TEST(CollectAllPointsTest, SegmentsInOrderSkippingEmptyOnes) {
  const Track t = test::track({test::segment({}), ms_segment({1, 2}), test::segment({}), ms_segment({3})});
  const std::vector<TrackPoint> points = collect_all_points(t);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], t.segments[1].points[0]);
  EXPECT_EQ(points[1], t.segments[1].points[1]);
  EXPECT_EQ(points[2], t.segments[3].points[0]);
  EXPECT_TRUE(collect_all_points(Track{}).empty());
}

// The span is over 524,000 years, roughly 1.6e22 ns, which does not fit a signed 64-bit count, so
// the gap cannot be held that way. The later track is passed first and has to be swapped behind
// the other; the result is two input points and the capped 60 between them.
TEST(MergeSequentialTest, GapAcrossTheWholeRangeOfDates) {
  const TimeValue earliest = test::utc(-262143, 1, 1);
  const TimeValue latest = test::utc(262142, 12, 31, 23, 59, 59);
  const Result<Track> r = merge_sequential(test::track({test::segment({test::point(0, 0, latest)})}),
                                           test::track({test::segment({test::point(1, 1, earliest)})}));
  ASSERT_TRUE(r.ok());
  const std::vector<TrackPoint> points = merged_points(*r);
  ASSERT_EQ(points.size(), 62u);
  EXPECT_EQ(points.front().time, earliest);
  EXPECT_EQ(points.back().time, latest);
  for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LT(*points[i - 1].time, *points[i].time) << i;
}

// The list must agree point by point with build_bridge_points, whose index starts at 1, not 0.
// Five points split the gap into sixths: latitudes 1 to 5, and times of 5000 * i / 6 cut to whole
// milliseconds, 833 first.
TEST(CollectGapFillersTest, MatchesBridgePoint) {
  const TrackPoint p = test::point(0.0, 0.0, at_ms(0));
  const TrackPoint q = test::point(6.0, 12.0, at_ms(5000));
  const BridgeEnds ends{p, q, at_ms(0), at_ms(5000)};
  EXPECT_TRUE(collect_gap_fillers(0, ends).empty());
  const std::vector<TrackPoint> bridges = collect_gap_fillers(5, ends);
  ASSERT_EQ(bridges.size(), 5u);
  const std::int64_t expected_ms[] = {833, 1666, 2500, 3333, 4166};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(bridges[i], build_bridge_points(i + 1, 5, ends));
    EXPECT_DOUBLE_EQ(bridges[i].lat, static_cast<double>(i + 1));
    EXPECT_EQ(bridges[i].time, at_ms(expected_ms[i]));
  }
}

}  // namespace
}  // namespace km
