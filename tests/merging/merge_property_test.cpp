/*
 * Runs the sequential merge, the overlay merge and the overlap analysis on pseudo-random tracks
 * and compares the results with simpler models written here. RandomTracks supplies the inputs,
 * while stable_sorted and nearest_by_scan work out the expected points. The seeds are fixed and
 * one generator serves all rounds of a test, so an added or removed draw changes the tracks that
 * follow it. Tests that skip rounds without times also count the merged rounds where a merge is
 * the subject.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "merging/overlap.h"
#include "merging/overlay.h"
#include "merging/sequential.h"
#include "support/merge_fixtures.h"
#include "support/merge_points.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::collect_all_points;
using test::sort_points_by_time;
using test::keep_timed_points;

using test::at_ns;

// Random tracks with empty segments, untimed points, repeated times and sparse channels; every
// point gets a distinct latitude so copies can be traced back.
class RandomTracks {
 public:
  explicit RandomTracks(std::uint64_t seed) : rng_(seed) {}

  // All times of the track move by shift_ns, which lets a caller place two tracks apart or over
  // each other. A track may have no segments, no points or no timed point, so callers must expect
  // the merge to refuse it.
  Track make(std::int64_t shift_ns) {
    Track t;
    const int segments = pick(0, 4);
    for (int s = 0; s < segments; ++s) {
      TrackSegment& seg = t.segments.emplace_back();
      const int n = pick(0, 12);
      for (int i = 0; i < n; ++i) seg.points.push_back(make_point(shift_ns));
    }
    if (pick(0, 3) == 0) t.metadata.name = "track " + std::to_string(serial_);
    return t;
  }

  // The engine's sequence is fixed by the C++ standard but the distribution's algorithm is not, so
  // the same seed can give other tracks with another standard library.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  TrackPoint make_point(std::int64_t shift_ns) {
    TrackPoint p;
    // The serial runs on across tracks, so two tracks from one generator share no latitude. It
    // serves as a label and soon passes 90, outside the range of real latitudes.
    p.lat = static_cast<double>(++serial_);
    p.lon = -p.lat;
    // About one point in six stays untimed.
    if (pick(0, 5) != 0) {
      // Whole seconds mostly, so equal times are common; sometimes a sub-second part.
      std::int64_t ns = std::int64_t{pick(0, 40)} * 1000000000;
      // The added part is in whole microseconds below one second, so offsets reach at most
      // 40.999999 s before the shift.
      if (pick(0, 3) == 0) ns += std::int64_t{pick(0, 999999)} * 1000;
      p.time = at_ns(shift_ns + ns);
    }
    // Each channel has its own chance of being set, so a short track often lacks one entirely. The
    // overlay test needs such tracks, as a channel is lent only when the primary has it nowhere.
    if (pick(0, 1)) p.elevation = pick(0, 500);
    if (pick(0, 2) == 0) p.heart_rate = static_cast<std::uint16_t>(pick(60, 190));
    if (pick(0, 2) == 0) p.cadence = static_cast<std::uint16_t>(pick(0, 120));
    if (pick(0, 4) == 0) p.power = static_cast<std::uint16_t>(pick(0, 900));
    if (pick(0, 4) == 0) p.temperature = pick(-10, 40);
    if (pick(0, 4) == 0) p.speed = pick(0, 20);
    if (pick(0, 9) == 0) p.unknown_extensions.push_back("<e/>");
    return p;
  }

  std::mt19937_64 rng_;
  int serial_ = 0;
};

// The reference order: points with equal times keep the order they had in the track.
std::vector<TrackPoint> stable_sorted(const Track& t) {
  std::vector<TrackPoint> points = collect_all_points(t);
  std::stable_sort(points.begin(), points.end(), point_time_less);
  return points;
}

TEST(MergePropertyTest, SortMatchesStandardStableSort) {
  RandomTracks gen(11);
  for (int round = 0; round < 300; ++round) {
    const Track t = gen.make(0);
    std::vector<TrackPoint> points = collect_all_points(t);
    sort_points_by_time(points);
    ASSERT_EQ(points, stable_sorted(t)) << "round " << round;
  }
}

TEST(MergePropertyTest, SequentialKeepsEveryPointOnceAroundTheBridge) {
  RandomTracks gen(7);
  int merged_count = 0;
  for (int round = 0; round < 400; ++round) {
    // A track's own times span less than 41 s, so shifts of up to about two minutes either way
    // give overlapping tracks, both orders, and gaps shorter and longer than the 60 points a
    // bridge may have.
    const std::int64_t shift = std::int64_t{gen.pick(-120, 120)} * 1000000000 + gen.pick(0, 999999999);
    const Track a = gen.make(0);
    const Track b = gen.make(shift);
    const Track a_before = a;
    const Track b_before = b;
    const Result<Track> r = merge_sequential(a, b);
    ASSERT_EQ(a, a_before);
    ASSERT_EQ(b, b_before);
    const std::optional<TimeRange> ra = track_time_range(a);
    const std::optional<TimeRange> rb = track_time_range(b);
    if (!ra || !rb) {
      ASSERT_FALSE(r.ok());
      // When neither track has times, the error names A.
      EXPECT_EQ(r.error().message(), !ra ? kSequentialNoTimesA : kSequentialNoTimesB);
      continue;
    }
    ASSERT_TRUE(r.ok());
    ++merged_count;
    // The comparison is strict, so tracks with the same start stay in the order a, b.
    const bool b_first = rb->start < ra->start;
    const Track& first = b_first ? b : a;
    const Track& second = b_first ? a : b;
    const std::vector<TrackPoint> head = stable_sorted(first);
    const std::vector<TrackPoint> tail = stable_sorted(second);
    // One bridge point is expected per whole second of gap, up to 60. A gap of 0.9 s gives none,
    // 12.5 s gives 12 and 75 s gives 60; overlapping tracks have a gap of zero or less and get
    // none.
    const std::int64_t gap = difference(b_first ? ra->start : rb->start, b_first ? rb->end : ra->end).whole_seconds();
    const std::size_t bridges = gap > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(gap, 60)) : 0;

    ASSERT_EQ(r->segments.size(), 1u);
    const std::vector<TrackPoint>& out = r->segments[0].points;
    ASSERT_EQ(out.size(), head.size() + bridges + tail.size()) << "round " << round;
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin())) << "round " << round;
    // The second track is appended whole, even when the two overlap in time; its points are not
    // interleaved with the first's, so the merged times may step back at the join.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.end() - static_cast<std::ptrdiff_t>(tail.size())));
    const TimeValue end_first = b_first ? rb->end : ra->end;
    const TimeValue start_second = b_first ? ra->start : rb->start;
    for (std::size_t i = 0; i < bridges; ++i) {
      const TrackPoint& bridge = out[head.size() + i];
      ASSERT_TRUE(bridge.time);
      // Bridge points lie strictly between the two tracks and rise strictly, so they repeat
      // neither end.
      EXPECT_GT(*bridge.time, end_first);
      EXPECT_LT(*bridge.time, start_second);
      if (i > 0) {
        EXPECT_GT(*bridge.time, *out[head.size() + i - 1].time);
      }
      EXPECT_FALSE(bridge.heart_rate || bridge.cadence || bridge.power || bridge.temperature || bridge.speed);
    }
  }
  // Refused rounds skip the checks above, so this keeps the test from passing with hardly any
  // merges done.
  EXPECT_GT(merged_count, 100);
}

// The nearest timed secondary point by a linear scan: the last one strictly before t and the
// first one at t or later, in stable time order; the later wins only when strictly nearer.
const TrackPoint* nearest_by_scan(const std::vector<TrackPoint>& sorted_timed, const TimeValue& t) {
  // After the scan, before is the last point earlier than t, and after is the first one at t or
  // later. Both rest on the list being sorted, and every point in it must have a time.
  const TrackPoint* before = nullptr;
  const TrackPoint* after = nullptr;
  for (const TrackPoint& p : sorted_timed) {
    if (*p.time < t) {
      before = &p;
    } else if (!after) {
      after = &p;
    }
  }
  // Distances are cut to whole milliseconds, so a point 5.0005 s later counts as 5.0 s away and is
  // still within the limit.
  const auto dt = [&](const TrackPoint* p) {
    return static_cast<double>(std::llabs(difference(*p->time, t).whole_milliseconds())) / 1000.0;
  };
  const TrackPoint* chosen = before;
  // On a tie the earlier point stays: for t at 10 s, with points at 8 s and 12 s, the one at 8 s
  // is chosen.
  if (after && (!chosen || dt(after) < dt(chosen))) chosen = after;
  return chosen && dt(chosen) <= 5.0 ? chosen : nullptr;
}

TEST(MergePropertyTest, OverlayKeepsPrimaryAndFillsFromNearest) {
  RandomTracks gen(3);
  int merged_count = 0;
  for (int round = 0; round < 400; ++round) {
    const Track primary = gen.make(0);
    // A shift of a few seconds leaves most points with a neighbour near, while the ends and sparse
    // stretches test the 5 s limit.
    const Track secondary = gen.make(std::int64_t{gen.pick(-8, 8)} * 1000000000 + gen.pick(0, 999999999));
    const Result<Track> r = merge_overlay(primary, secondary);
    if (!track_time_range(primary) || !track_time_range(secondary)) {
      ASSERT_FALSE(r.ok());
      continue;
    }
    ASSERT_TRUE(r.ok());
    ++merged_count;
    const std::vector<std::string> primary_channels = list_channels(primary);
    // Filling is decided for the whole track: a single heart rate anywhere in the primary stops
    // heart rate from being lent to its other points.
    const auto fillable = [&](const char* name) {
      return std::find(primary_channels.begin(), primary_channels.end(), name) == primary_channels.end();
    };
    std::vector<TrackPoint> lookup = stable_sorted(secondary);
    // nearest_by_scan reads the time of each point unchecked, so untimed ones must go first.
    keep_timed_points(lookup);

    const std::vector<TrackPoint> in = collect_all_points(primary);
    ASSERT_EQ(r->segments.size(), 1u);
    const std::vector<TrackPoint>& out = r->segments[0].points;
    ASSERT_EQ(out.size(), in.size());
    // Output points are matched to the primary by position, so the overlay must keep the primary's
    // order even where its times are not sorted.
    for (std::size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << " point " << i);
      EXPECT_EQ(out[i].lat, in[i].lat);
      EXPECT_EQ(out[i].lon, in[i].lon);
      EXPECT_EQ(out[i].time, in[i].time);
      EXPECT_EQ(out[i].elevation, in[i].elevation);
      EXPECT_EQ(out[i].unknown_extensions, in[i].unknown_extensions);
      // An untimed primary point has no source and keeps its own values.
      const TrackPoint* source = in[i].time ? nearest_by_scan(lookup, *in[i].time) : nullptr;
      const auto expect_channel = [&](const char* name, const auto& got, const auto& own, const auto& lent) {
        // The nearest point's value is expected even when it is empty; the search does not move on
        // to a farther point that has one.
        if (fillable(name) && source) {
          EXPECT_EQ(got, lent) << name;
        } else {
          EXPECT_EQ(got, own) << name;
        }
      };
      // An empty point stands in so that lender can be bound without a source; its values are then
      // not compared.
      const TrackPoint none;
      const TrackPoint& lender = source ? *source : none;
      expect_channel("heart_rate", out[i].heart_rate, in[i].heart_rate, lender.heart_rate);
      expect_channel("cadence", out[i].cadence, in[i].cadence, lender.cadence);
      expect_channel("power", out[i].power, in[i].power, lender.power);
      expect_channel("temperature", out[i].temperature, in[i].temperature, lender.temperature);
      expect_channel("speed", out[i].speed, in[i].speed, lender.speed);
    }
  }
  EXPECT_GT(merged_count, 100);
}

TEST(MergePropertyTest, OverlapRatioStaysWithinBounds) {
  RandomTracks gen(5);
  for (int round = 0; round < 400; ++round) {
    const Track a = gen.make(0);
    const Track b = gen.make(std::int64_t{gen.pick(-60, 60)} * 1000000000);
    const Result<OverlapAnalysis> r = analyze_overlap(a, b);
    if (!r.ok()) continue;
    EXPECT_GE(r->overlap_ratio, 0.0);
    EXPECT_LE(r->overlap_ratio, 1.0);
    // The limit is strict: a ratio of exactly 0.8 is not an overlay.
    EXPECT_EQ(r->is_overlay, r->overlap_ratio > 0.8);
  }
}

// Times anywhere in the range of dates, with leap seconds and instants near them, must neither
// overflow nor break the order of the bridge.
TEST(MergePropertyTest, SequentialBridgeOverTheWholeRangeOfDates) {
  std::mt19937_64 rng(19);
  const std::int64_t min_day = TimeValue::from_civil({-262143, 1, 1, 0, 0, 0, 0})->days;
  const std::int64_t max_day = TimeValue::from_civil({262142, 12, 31, 0, 0, 0, 0})->days;
  const auto random_time = [&]() {
    TimeValue t;
    const int kind = static_cast<int>(rng() % 4);
    // A quarter of the draws fall on the first day of the range, a quarter on the last and the
    // rest anywhere between, so the extremes come up often.
    t.days = static_cast<std::int32_t>(kind == 0 ? min_day : kind == 1 ? max_day
                                       : min_day + static_cast<std::int64_t>(rng() % (max_day - min_day + 1)));
    // Half the times fall in the last three seconds of a day, 86397 to 86399, next to where a leap
    // second sits.
    t.second_of_day = rng() % 2 ? 86399 - static_cast<std::uint32_t>(rng() % 3) : static_cast<std::uint32_t>(rng() % 86400);
    t.nanosecond = static_cast<std::uint32_t>(rng() % 1000000000);
    // A leap second is held as second 86399 with a nanosecond field of 1000000000 or more.
    if (t.second_of_day == 86399 && rng() % 2) t.nanosecond += 1000000000;  // a leap second
    return t;
  };
  for (int round = 0; round < 2000; ++round) {
    TimeValue end_first = random_time();
    TimeValue start_second = random_time();
    // Two independent draws are rarely close, so odd rounds put the second time less than 3 s
    // after the first to get short bridges. Where that would leave the range of dates, the
    // independent draw is kept.
    if (round % 2) start_second = end_first.plus_milliseconds(static_cast<std::int64_t>(rng() % 3000)).value_or(start_second);
    // Once swapped, track a is the earlier one, and it also comes first when both times are equal.
    if (start_second < end_first) std::swap(start_second, end_first);
    const Track a = test::track({test::segment({test::point(0, 0, end_first)})});
    const Track b = test::track({test::segment({test::point(1, 1, start_second)})});
    const Result<Track> r = merge_sequential(a, b);
    ASSERT_TRUE(r.ok());
    const std::vector<TrackPoint>& out = r->segments[0].points;
    ASSERT_LE(end_first, start_second);
    // Without a bridge the two inputs may share their instant.
    for (std::size_t i = 1; out.size() > 2 && i < out.size(); ++i) {
      ASSERT_LT(*out[i - 1].time, *out[i].time)
          << "round " << round << " point " << i << ": " << format_rfc3339(end_first) << " to "
          << format_rfc3339(start_second) << " gave " << format_rfc3339(*out[i - 1].time) << " then "
          << format_rfc3339(*out[i].time);
    }
  }
}

}  // namespace
}  // namespace km
