/*
 * Checks the overlay merge, which keeps the primary track's points and fills channels the primary
 * lacks from the secondary point nearest in time. The merge tests build small tracks, give
 * secondary points recognisable channel values, run the merge and read the single resulting
 * segment through merged_points, so an expected value shows which secondary point was chosen, or
 * that none was. The last tests cover the dispatch by merge type and the helpers that drop untimed
 * points, split sorted points at a time and list a track's channels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "merging/overlap.h"
#include "merging/overlay.h"
#include "merging/sequential.h"
#include "support/merge_fixtures.h"
#include "support/merge_points.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::keep_timed_points;
using test::find_time_partition;

using test::at_ms;
using test::at_ns;
using test::ms_segment;
using test::ms_track;

TrackPoint with_hr(TrackPoint p, std::uint16_t hr) {
  p.heart_rate = hr;
  return p;
}

// Gives each channel a different offset from the base, so a value copied into the wrong channel is
// visible: base 50 yields 50, 51, 52, 53.5, 54.25 and 55. The integer sums are int, hence the
// casts; a base above 65533 would wrap.
TrackPoint full_channels(TrackPoint p, std::uint16_t base) {
  p.heart_rate = base;
  p.cadence = static_cast<std::uint16_t>(base + 1);
  p.power = static_cast<std::uint16_t>(base + 2);
  p.temperature = base + 3.5;
  p.speed = base + 4.25;
  p.elevation = base + 5.0;
  return p;
}

// A copy, so the result may be a temporary.
std::vector<TrackPoint> merged_points(const Result<Track>& r) {
  // Non-fatal, because a fatal gtest assertion needs a function returning void; the explicit
  // return then keeps a failed result from being dereferenced.
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return {};
  // The overlay gathers the points of all primary segments into one segment, in document order, so
  // callers index the result with one running number.
  EXPECT_EQ(r->segments.size(), 1u);
  return r->segments.empty() ? std::vector<TrackPoint>{} : r->segments.front().points;
}

// Each track needs at least one timed point, and the primary is checked first: when neither has
// one, the primary's error is returned. A track without segments and a segment without points
// count as having no times.
TEST(MergeOverlayTest, FailsWithoutTimes) {
  struct Case {
    const char* name;
    Track primary;
    Track secondary;
    const char* text;
  };
  const Case cases[] = {
      {"neither timed", ms_track({std::nullopt}), ms_track({std::nullopt}), kOverlayNoTimesPrimary},
      {"primary without points", Track{}, ms_track({0}), kOverlayNoTimesPrimary},
      {"secondary untimed", ms_track({0}), ms_track({std::nullopt, std::nullopt}), kOverlayNoTimesSecondary},
      {"secondary without points", ms_track({0}), test::track({test::segment({})}), kOverlayNoTimesSecondary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Track> r = merge_overlay(c.primary, c.secondary);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::edit(c.text));
  }
}

// Each timed primary point lies one second from its nearest secondary point, on either side: 0
// takes 1000, 10000 goes back to 9000 and 20000 takes 21000. The untimed point has no time to
// match and stays empty.
TEST(MergeOverlayTest, NearestSecondaryWithinOneSecondFillsEveryTimedPoint) {
  const Track primary = ms_track({0, 10000, std::nullopt, 20000});
  Track secondary = ms_track({1000, 9000, 21000});
  secondary.segments[0].points[0].heart_rate = 101;
  secondary.segments[0].points[1].heart_rate = 102;
  secondary.segments[0].points[2].heart_rate = 103;
  const std::vector<TrackPoint> points = merged_points(merge_overlay(primary, secondary));
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].heart_rate, 101);
  EXPECT_EQ(points[1].heart_rate, 102);
  EXPECT_FALSE(points[2].heart_rate);
  EXPECT_EQ(points[3].heart_rate, 103);
}

// A single heart rate in the primary blocks that channel for the whole track, so points 0 and 2
// stay empty although the secondary has 0 and 20 at the same instants. Channels are judged
// separately: cadence, power, temperature and speed still get filled.
TEST(MergeOverlayTest, ChannelPresentOnOnePrimaryPointIsNeverFilled) {
  Track primary = ms_track({0, 1000, 2000});
  primary.segments[0].points[1].heart_rate = 77;
  Track secondary = ms_track({0, 1000, 2000});
  for (std::size_t i = 0; i < 3; ++i) {
    secondary.segments[0].points[i] = full_channels(secondary.segments[0].points[i], static_cast<std::uint16_t>(10 * i));
  }
  const std::vector<TrackPoint> points = merged_points(merge_overlay(primary, secondary));
  ASSERT_EQ(points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(points[i].heart_rate, i == 1 ? std::optional<std::uint16_t>(77) : std::nullopt);
    EXPECT_EQ(points[i].cadence, 10 * i + 1);
    EXPECT_EQ(points[i].power, 10 * i + 2);
    EXPECT_EQ(points[i].temperature, 10.0 * i + 3.5);
    EXPECT_EQ(points[i].speed, 10.0 * i + 4.25);
    EXPECT_FALSE(points[i].elevation) << "elevation is never filled";
  }
}

// Whether the primary has a channel is decided over all of its points, also untimed ones and
// those of other segments; only a primary without any value for it is filled.
TEST(MergeOverlayTest, FillableChannelsAreDecidedOverEveryPrimaryPoint) {
  struct Case {
    const char* name;
    Track primary;  // the filled point is the first point of the first segment, at 0 ms
    bool filled;
  };
  const auto with_hr_at = [](Track t, std::size_t segment, std::size_t index) {
    t.segments[segment].points[index].heart_rate = 60;
    return t;
  };
  // The empty middle segment adds no point and must not end the search for values before the third
  // segment is reached.
  const Track two_segments = test::track({ms_segment({0, std::nullopt}), test::segment({}), ms_segment({2000})});
  const Case cases[] = {
      {"no heart rate anywhere", two_segments, true},
      {"on an untimed point", with_hr_at(two_segments, 0, 1), false},
      {"on a point of a later segment", with_hr_at(two_segments, 2, 0), false},
  };
  Track secondary = ms_track({0, 2000});
  for (TrackPoint& p : secondary.segments[0].points) p.heart_rate = 150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TrackPoint> points = merged_points(merge_overlay(c.primary, secondary));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].heart_rate, c.filled ? std::optional<std::uint16_t>(150) : std::nullopt);
  }
}

// The limit of five seconds is inclusive and applies to the distance cut toward zero to whole
// milliseconds: 5.0009 s counts as 5000 and fills, 5.001 s as 5001 and does not. Rounding a
// negative distance down would give -5001 and break the 5.0009 s earlier case.
TEST(MergeOverlayTest, ToleranceOnWholeMilliseconds) {
  struct Case {
    const char* name;
    std::int64_t offset_ns;  // secondary time minus primary time
    bool fills;
  };
  const Case cases[] = {
      {"same instant", 0, true},
      {"5.000 s later", 5000000000, true},
      {"5.000 s earlier", -5000000000, true},
      {"5.0009 s counts as 5000 ms", 5000900000, true},
      {"5.0009 s earlier", -5000900000, true},
      {"5.001 s later", 5001000000, false},
      {"5.001 s earlier", -5001000000, false},
      {"an hour away", 3600000000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Track primary = test::track({test::segment({test::point(1, 1, at_ms(100000))})});
    const Track secondary =
        test::track({test::segment({with_hr(test::point(2, 2, at_ns(100000000000 + c.offset_ns)), 140)})});
    const std::vector<TrackPoint> points = merged_points(merge_overlay(primary, secondary));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].heart_rate.has_value(), c.fills);
  }
}

// The heart rate encodes the index of the chosen secondary point. The smaller distance wins and a
// tie goes to the earlier time: with secondary times 9, 1, 5 and 3 s and the primary at 4 s, both
// 5 s and 3 s are one second away, so 3 s wins and 103 is expected.
TEST(MergeOverlayTest, ChoiceOfCandidate) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::int64_t>> secondary_ns;  // heart rate of point i is 100 + i
    std::int64_t primary_ns;
    std::optional<std::uint16_t> expected;
  };
  const std::int64_t s = 1000000000;
  // Among secondary points sharing one time, the side decides: a primary point at that time takes
  // the first in document order, a later one the last. With two points at 5 s, the primary at 5 s
  // gets 100 and at 6 s gets 101. An ordering that shuffled equal times would break this.
  const Case cases[] = {
      {"exactly halfway takes the earlier", {0, 2 * s}, 1 * s, 100},
      {"halfway within a millisecond is a tie", {0, 2 * s + 900000}, 1 * s, 100},
      {"later strictly nearer", {0, 2 * s}, 1 * s + 1000000, 101},
      {"earlier strictly nearer", {0, 2 * s}, 1 * s - 1000000, 100},
      {"before the first secondary point", {10 * s, 11 * s}, 7 * s, 100},
      {"after the last secondary point", {10 * s, 11 * s}, 14 * s, 101},
      {"exact match beats the point before", {0, 3 * s, 6 * s}, 3 * s, 101},
      {"untimed secondary points are never used", {std::nullopt, 8 * s, std::nullopt}, 3 * s, 101},
      {"out of order secondary is searched by time", {9 * s, 1 * s, 5 * s, 3 * s}, 4 * s, 103},
      {"equal times: at t the first in document order", {5 * s, 5 * s}, 5 * s, 100},
      {"equal times: after t the last in document order", {5 * s, 5 * s}, 6 * s, 101},
      {"equal times out of order keep document order", {9 * s, 5 * s, 1 * s, 5 * s}, 5 * s, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Track secondary;
    TrackSegment& seg = secondary.segments.emplace_back();
    for (std::size_t i = 0; i < c.secondary_ns.size(); ++i) {
      TrackPoint p = with_hr(test::point(0, 0), static_cast<std::uint16_t>(100 + i));
      if (c.secondary_ns[i]) p.time = at_ns(*c.secondary_ns[i]);
      seg.points.push_back(p);
    }
    const Track primary = test::track({test::segment({test::point(1, 1, at_ns(c.primary_ns))})});
    const std::vector<TrackPoint> points = merged_points(merge_overlay(primary, secondary));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].heart_rate, c.expected);
  }
}

// The nearest point is chosen by time alone, before its channels are considered. The point at 1500
// is within the tolerance and has a heart rate, yet it does not stand in for the one at 1000, so
// cadence is 80 and heart rate stays empty.
TEST(MergeOverlayTest, NearestPointWithoutTheChannelLeavesItEmpty) {
  const Track primary = ms_track({1000});
  Track secondary = ms_track({1000, 1500});
  secondary.segments[0].points[0].cadence = 80;  // nearest: has cadence, no heart rate
  secondary.segments[0].points[1].heart_rate = 150;
  secondary.segments[0].points[1].cadence = 85;
  const std::vector<TrackPoint> points = merged_points(merge_overlay(primary, secondary));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FALSE(points[0].heart_rate);
  EXPECT_EQ(points[0].cadence, 80);
}

// The primary's points keep their document order, here 5000, 1000, untimed, 3000, and are not
// sorted. Metadata, source path and extensions come from the primary alone.
TEST(MergeOverlayTest, KeepsPrimaryPointsLayoutAndMetadata) {
  Track primary = test::track({ms_segment({5000, 1000}), test::segment({}), ms_segment({std::nullopt, 3000})});
  primary.segments[0].points[0].unknown_extensions = {"<a/>"};
  primary.segments[2].points[1].elevation = 12.5;
  primary.metadata.name = "Ride";
  primary.metadata.activity_type = "cycling";
  primary.metadata.description = "";
  primary.metadata.creator = "device one";
  primary.metadata.time = at_ms(1000);
  primary.metadata.properties[kFitSkippedRecordsProperty] = "3";
  primary.source_path = "/p.fit";
  primary.extensions = {"<track-ext/>"};
  Track secondary = ms_track({1000, 3000, 5000});
  for (TrackPoint& p : secondary.segments[0].points) p = full_channels(p, 50);
  secondary.metadata.name = "Other";
  secondary.metadata.creator = "device two";
  secondary.source_path = "/s.gpx";
  secondary.extensions = {"<other/>"};
  const Track primary_before = primary;
  const Track secondary_before = secondary;

  const Result<Track> r = merge_overlay(primary, secondary);
  const std::vector<TrackPoint> points = merged_points(r);
  ASSERT_EQ(points.size(), 4u);
  // These pointers refer into primary, so it must stay alive and its point vectors must not be
  // resized while they are in use.
  const std::vector<const TrackPoint*> originals = collect_point_refs(std::as_const(primary));
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(points[i].lat, originals[i]->lat);
    EXPECT_EQ(points[i].lon, originals[i]->lon);
    EXPECT_EQ(points[i].time, originals[i]->time);
    // The 12.5 stays on the last point, and the secondary's elevation of 55 must not appear on the
    // others.
    EXPECT_EQ(points[i].elevation, originals[i]->elevation);
    EXPECT_EQ(points[i].unknown_extensions, originals[i]->unknown_extensions);
  }
  EXPECT_EQ(points[0].heart_rate, 50);
  EXPECT_FALSE(points[2].heart_rate) << "an untimed primary point is not filled";
  EXPECT_EQ(r->metadata, primary.metadata);
  EXPECT_EQ(r->source_path, primary.source_path);
  EXPECT_EQ(r->extensions, primary.extensions);
  EXPECT_EQ(primary, primary_before);
  EXPECT_EQ(secondary, secondary_before);
}

// One primary point carrying all six channels leaves nothing to fill, so the second point stays
// without values even though the secondary has some at its time.
TEST(MergeOverlayTest, NothingFillableCopiesPrimary) {
  Track primary = ms_track({0, 1000});
  primary.segments[0].points[0] = full_channels(primary.segments[0].points[0], 1);
  Track secondary = ms_track({0, 1000});
  for (TrackPoint& p : secondary.segments[0].points) p = full_channels(p, 90);
  const std::vector<TrackPoint> points = merged_points(merge_overlay(primary, secondary));
  EXPECT_EQ(points, primary.segments[0].points);
}

TEST(MergeByTypeTest, RunsTheChosenMerge) {
  const Track primary = ms_track({0, 1000});
  Track secondary = ms_track({10000});
  secondary.segments[0].points[0].heart_rate = 120;
  const Result<Track> seq = merge_by_type(MergeType::Sequential, primary, secondary);
  ASSERT_TRUE(seq.ok());
  // From 1000 to 10000 ms there are nine whole seconds, one bridge point for each, between the two
  // primary points and the single secondary point. The overlay below inserts none.
  EXPECT_EQ(count_points(*seq), 2u + 9u + 1u);
  const Result<Track> over = merge_by_type(MergeType::Overlay, primary, secondary);
  ASSERT_TRUE(over.ok());
  EXPECT_EQ(count_points(*over), 2u);
  EXPECT_EQ(merge_by_type(MergeType::Overlay, Track{}, secondary).error(), AppError::edit(kOverlayNoTimesPrimary));
  EXPECT_EQ(merge_by_type(MergeType::Sequential, Track{}, secondary).error(), AppError::edit(kSequentialNoTimesA));
}

// ms_segment stores each point's index as its latitude, so 1, 3 and 4 identify the survivors.
// Their times are 30, 10 and 20: the points are filtered in place, not sorted.
TEST(KeepTimedPointsTest, RemovesUntimedKeepingOrder) {
  std::vector<TrackPoint> points = ms_segment({std::nullopt, 30, std::nullopt, 10, 20, std::nullopt}).points;
  keep_timed_points(points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].lat, 1);
  EXPECT_EQ(points[1].lat, 3);
  EXPECT_EQ(points[2].lat, 4);
}

// The result is also the index of the first point at or after t, provided the points are sorted by
// time. With three points at 20, t = 20 gives 1, as just the point at 10 is earlier, and t = 21
// gives 4.
TEST(FindTimePartitionTest, CountsStrictlyEarlierPoints) {
  const std::vector<TrackPoint> points = ms_segment({10, 20, 20, 20, 30}).points;
  struct Case {
    std::int64_t t_ms;
    std::size_t expected;
  };
  const Case cases[] = {{5, 0}, {10, 0}, {11, 1}, {20, 1}, {21, 4}, {30, 4}, {31, 5}};
  for (const auto& c : cases) EXPECT_EQ(find_time_partition(points, at_ms(c.t_ms)), c.expected) << c.t_ms;
  EXPECT_EQ(find_time_partition({}, at_ms(0)), 0u);
  // An untimed point never counts as earlier.
  EXPECT_EQ(find_time_partition(ms_segment({std::nullopt}).points, at_ms(0)), 0u);
}

// The names come in one fixed order, whatever order the values appear in. One point with a value
// is enough for a channel to be listed, and zero counts as a value, while infinities and NaN do
// not.
TEST(ListChannelsTest, NamesInFixedOrder) {
  struct Case {
    const char* name;
    Track track;
    std::vector<std::string> expected;
  };
  TrackPoint elevation_only = test::point(0, 0);
  elevation_only.elevation = 3.0;
  TrackPoint power_only = test::point(0, 0);
  power_only.power = 200;
  TrackPoint zero_values = test::point(0, 0);
  zero_values.heart_rate = 0;
  zero_values.speed = 0.0;
  TrackPoint not_finite = power_only;
  not_finite.temperature = std::numeric_limits<double>::infinity();
  not_finite.speed = std::numeric_limits<double>::quiet_NaN();
  not_finite.elevation = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"no points", test::track({test::segment({})}), {}},
      {"no values", ms_track({0, std::nullopt}), {}},
      {"value on an untimed point counts", test::track({test::segment({ms_segment({0}).points[0], power_only})}),
       {"power"}},
      {"elevation and power", test::track({test::segment({elevation_only, power_only})}), {"power", "elevation"}},
      {"across segments", test::track({test::segment({power_only}), test::segment({}), test::segment({zero_values})}),
       {"heart_rate", "power", "speed"}},
      {"values that are not finite count as none", test::track({test::segment({not_finite})}), {"power"}},
      {"all six", test::track({test::segment({full_channels(test::point(0, 0), 1)})}),
       {"heart_rate", "cadence", "power", "temperature", "speed", "elevation"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list_channels(c.track), c.expected);
  }
}

}  // namespace
}  // namespace km
