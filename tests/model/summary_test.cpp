/*
 * Builds small tracks in memory and checks the summary made from them: times, distance, counts,
 * channel flags and a number read from a metadata property. Points are taken in index order across
 * segments, while distance is added up within a segment only. A start time, duration or distance
 * that cannot be worked out must stay absent and not become zero. Further tests cover the distance
 * formula, the flat list of points and the copying of metadata.
 */
#include "model/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/geodesy.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::track;
using test::utc;

TEST(GeodesyTest, HaversineBasics) {
  EXPECT_EQ(haversine_distance(kEarthRadiusMeters, 13.4, 52.5, 13.4, 52.5), 0.0);
  EXPECT_EQ(haversine_distance(kEarthRadiusMeters, -179.9, -89.0, -179.9, -89.0), 0.0);
  // Coordinates go in as longitude, then latitude, so this is one degree of latitude: the radius
  // times pi / 180, about 111195 m.
  EXPECT_NEAR(haversine_distance(kEarthRadiusMeters, 0, 0, 0, 1), 111195.0, 1.0);
}

TEST(SummaryTest, TrackWithoutPoints) {
  Track t = track({segment({}), segment({})});
  // The track has its own time but no points, so own_start_time must be filled while start_time
  // stays absent.
  t.metadata.time = utc(2024, 1, 1);
  const TrackSummary s = build_track_summary(t, "track_3");
  EXPECT_EQ(s.id, "track_3");
  EXPECT_FALSE(s.start_time);
  EXPECT_EQ(s.own_start_time, "2024-01-01T00:00:00+00:00");
  EXPECT_FALSE(s.duration_seconds);
  EXPECT_FALSE(s.distance_meters);
  EXPECT_EQ(s.point_count, 0u);
  EXPECT_EQ(s.segment_count, 2u);
  EXPECT_FALSE(s.has_heart_rate || s.has_power || s.has_cadence || s.has_elevation || s.has_temperature || s.has_speed);
}

// One track with the start text and the length in seconds expected of it; nullopt means that the
// summary must leave that field empty.
struct DurationCase {
  const char* name;
  Track track;
  std::optional<std::string> start_time;
  std::optional<double> duration;
};

TEST(SummaryTest, StartTimeAndDurationFollowIndexOrder) {
  const TimeValue t0 = utc(2024, 5, 1, 10, 0, 0);
  // Duration runs from the first timed point to the last timed one in index order. In "first and
  // last, not extremes" that is 10:00 to 10:30, or 1800 s, although a point between them says
  // 09:00. A single time, a backward span and a span of 0.4 ms give no duration, yet the start
  // time is still reported.
  const DurationCase cases[] = {
      {"one timed point", track({segment({point(1, 1, t0)})}), "2024-05-01T10:00:00+00:00", std::nullopt},
      {"1.5 s", track({segment({point(1, 1, t0), point(1, 1, utc(2024, 5, 1, 10, 0, 1, 500000000))})}),
       "2024-05-01T10:00:00+00:00", 1.5},
      {"0.4 ms", track({segment({point(1, 1, t0), point(1, 1, utc(2024, 5, 1, 10, 0, 0, 400000))})}),
       "2024-05-01T10:00:00+00:00", std::nullopt},
      {"backwards", track({segment({point(1, 1, t0), point(1, 1, utc(2024, 5, 1, 9, 0, 0))})}),
       "2024-05-01T10:00:00+00:00", std::nullopt},
      {"first and last, not extremes",
       track({segment({point(1, 1, t0), point(1, 1, utc(2024, 5, 1, 9, 0, 0))}),
              segment({point(1, 1), point(1, 1, utc(2024, 5, 1, 10, 30, 0)), point(1, 1)})}),
       "2024-05-01T10:00:00+00:00", 1800.0},
      {"untimed first point", track({segment({point(1, 1), point(1, 1, t0)})}), "2024-05-01T10:00:00+00:00",
       std::nullopt},
      {"no times", track({segment({point(1, 1), point(2, 2)})}), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const TrackSummary s = build_track_summary(c.track, "t");
    EXPECT_EQ(s.start_time, c.start_time) << c.name;
    EXPECT_EQ(s.duration_seconds, c.duration) << c.name;
  }
}

// The track's own start time is reported beside the first point's, never in its place: an edit
// of it moves no point, and a file's own time may lie anywhere.
TEST(SummaryTest, OwnStartTimeIsReportedBesideTheFirstPointsTime) {
  const TimeValue first = utc(2024, 6, 12, 8, 0, 42);
  struct Case {
    const char* name;
    std::optional<TimeValue> own;
    std::vector<TrackPoint> points;
    std::optional<std::string> own_start_time;
    std::optional<std::string> start_time;
  };
  // The own time may lie after the points, before them or stand alone; start_time follows the
  // points in each case.
  const Case cases[] = {
      {"a later day than the points", utc(2024, 6, 13, 8, 0, 42), {point(1, 1, first), point(1, 1, first)},
       "2024-06-13T08:00:42+00:00", "2024-06-12T08:00:42+00:00"},
      {"a fraction of a second", utc(2024, 6, 12, 7, 49, 30, 500000000), {point(1, 1, first)},
       "2024-06-12T07:49:30.500+00:00", "2024-06-12T08:00:42+00:00"},
      {"none", std::nullopt, {point(1, 1, first)}, std::nullopt, "2024-06-12T08:00:42+00:00"},
      {"untimed points", utc(2024, 6, 12), {point(1, 1), point(2, 2)}, "2024-06-12T00:00:00+00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    Track t = track({TrackSegment{c.points}});
    // An empty value clears the track's own time, which must then leave own_start_time absent.
    t.metadata.time = c.own;
    const TrackSummary s = build_track_summary(t, "t");
    EXPECT_EQ(s.own_start_time, c.own_start_time) << c.name;
    EXPECT_EQ(s.start_time, c.start_time) << c.name;
  }
}

TEST(SummaryTest, DistanceSumsWithinSegmentsOnly) {
  const double d100 = 100.0 / 111195.0;  // degrees of latitude for ~100 m
  // With one point in each segment there is no pair to measure, and the jump of ten degrees
  // between the segments must not count.
  Track two_single = track({segment({point(0, 0)}), segment({point(10, 10)})});
  EXPECT_FALSE(build_track_summary(two_single, "t").distance_meters);

  // The pairs are 100 m and 50 m long, which makes 150 m. The gap of 0.009 degrees between the
  // segments, about 1000 m, would show at once if it were added.
  Track two_pairs = track({segment({point(0, 0), point(d100, 0)}), segment({point(0.009 + d100, 0), point(0.009 + 1.5 * d100, 0)})});
  const auto s = build_track_summary(two_pairs, "t");
  ASSERT_TRUE(s.distance_meters);
  EXPECT_NEAR(*s.distance_meters, 150.0, 0.1);
  EXPECT_EQ(s.point_count, 4u);

  // Two points at one place add up to 0 m, which is reported as no distance.
  Track same_place = track({segment({point(5, 5), point(5, 5)})});
  EXPECT_FALSE(build_track_summary(same_place, "t").distance_meters);

  // Only one point has a usable position, so again no pair is left to measure.
  Track nan_place = track({segment({point(std::nan(""), 5), point(5, 5)})});
  EXPECT_FALSE(build_track_summary(nan_place, "t").distance_meters);

  // Points without a finite position are passed by, first, inside and last alike.
  const double inf = std::numeric_limits<double>::infinity();
  // The finite positions are (0, 0) and (d100, 0), which gives 100 m. The bad point between them
  // must not break the pair, or the distance would be absent.
  Track gaps = track({segment({point(std::nan(""), 0), point(0, 0), point(inf, 0), point(d100, std::nan("")),
                               point(d100, 0), point(1.5 * d100, -inf)})});
  const auto g = build_track_summary(gaps, "t");
  ASSERT_TRUE(g.distance_meters);
  EXPECT_NEAR(*g.distance_meters, 100.0, 0.1);
  // Points without a usable position still count as points, so the total stays at six.
  EXPECT_EQ(g.point_count, 6u);
}

TEST(SummaryTest, ChannelFlags) {
  Track t = track({segment({point(0, 0), point(0, 0)}), segment({point(0, 0)})});
  // The values sit on the second point of one segment and the only point of the other, so a
  // summary that looked just at the first point would miss them.
  t.segments[0].points[1].heart_rate = 120;
  t.segments[1].points[0].speed = 3.5;
  // An elevation of 0.0 is a real reading and must set the flag; testing the value for non-zero
  // would lose tracks at sea level.
  t.segments[1].points[0].elevation = 0.0;
  const auto s = build_track_summary(t, "t");
  EXPECT_TRUE(s.has_heart_rate);
  EXPECT_TRUE(s.has_speed);
  EXPECT_TRUE(s.has_elevation);
  EXPECT_FALSE(s.has_power);
  EXPECT_FALSE(s.has_cadence);
  EXPECT_FALSE(s.has_temperature);
}

// A channel whose values are all infinite or NaN is absent, as in an export; one finite value
// among them makes it present.
TEST(SummaryTest, ChannelsOfNoFiniteValueAreAbsent) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Pointers to members let one loop body serve the three channels: value picks the field written
  // on the points, present the flag read from the summary.
  struct Channel {
    const char* name;
    OptionalReal TrackPoint::*value;
    bool TrackSummary::*present;
  };
  const Channel channels[] = {
      {"elevation", &TrackPoint::elevation, &TrackSummary::has_elevation},
      {"temperature", &TrackPoint::temperature, &TrackSummary::has_temperature},
      {"speed", &TrackPoint::speed, &TrackSummary::has_speed},
  };
  for (const Channel& c : channels) {
    Track t = track({segment({point(0, 0), point(0, 0)}), segment({point(0, 0)})});
    t.segments[0].points[0].*c.value = kInf;
    t.segments[0].points[1].*c.value = -kInf;
    t.segments[1].points[0].*c.value = kNaN;
    EXPECT_FALSE(build_track_summary(t, "t").*c.present) << c.name;
    // Replacing the last NaN with one finite value must turn the flag on, although the other two
    // points still hold infinities.
    t.segments[1].points[0].*c.value = -1.5;
    EXPECT_TRUE(build_track_summary(t, "t").*c.present) << c.name;
  }
}

TEST(SummaryTest, SkippedFitRecordsProperty) {
  // Digits with at most one leading plus are accepted. Anything else, a missing property included,
  // counts as 0. 18446744073709551615 is the largest 64-bit unsigned value; one more must give 0
  // and not wrap or stick at the maximum.
  const struct {
    std::optional<std::string> value;
    std::uint64_t expected;
  } cases[] = {
      {"12", 12},   {"+12", 12},  {"-1", 0},  {"12a", 0},          {"", 0},
      {"+", 0},     {" 12", 0},   {"0", 0},   {std::nullopt, 0},   {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 0}, {"++1", 0},
  };
  for (const auto& c : cases) {
    Track t;
    // Without a value the property is not set at all, which keeps "missing" apart from the empty
    // string.
    if (c.value) t.metadata.properties[kFitSkippedRecordsProperty] = *c.value;
    EXPECT_EQ(build_track_summary(t, "t").skipped_fit_records, c.expected) << c.value.value_or("(none)");
  }
}

TEST(TrackTest, PointRefsFollowGlobalIndexOrder) {
  // The latitudes 0 to 4 number the points across the segments, so comparing each with its index
  // checks the order. The empty segment in the middle must take up no index.
  Track t = track({segment({point(0, 0), point(1, 0), point(2, 0)}), segment({}), segment({point(3, 0), point(4, 0)})});
  const auto refs = collect_point_refs(t);
  ASSERT_EQ(refs.size(), 5u);
  for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(refs[i]->lat, static_cast<double>(i));
  EXPECT_TRUE(collect_point_refs(track({segment({}), segment({})})).empty());
  EXPECT_TRUE(collect_point_refs(Track{}).empty());
}

TEST(TrackTest, CloneKeepsEveryField) {
  TrackMetadata m;
  m.name = "n";
  m.description = "";
  m.time = utc(2024, 1, 1);
  m.properties[kFitSkippedRecordsProperty] = "4";
  // The copy is compared as a whole, then the property is read by itself; at() throws if the key
  // was lost.
  const TrackMetadata copy = m;
  EXPECT_EQ(copy, m);
  EXPECT_EQ(copy.properties.at(kFitSkippedRecordsProperty), "4");
}

}  // namespace
}  // namespace km
