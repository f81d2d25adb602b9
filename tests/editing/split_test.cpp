/*
 * Checks split_track_at, which cuts a track after a point index counted across all its segments
 * and returns two tracks of one segment each. Sources are built by layout_track from a list of
 * segment sizes, so the expected halves follow from those sizes. The tests go from the division of
 * points, through refused indices, to the name, metadata and start time given to the two parts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "editing/split.h"
#include "support/editing_builders.h"

namespace km {
namespace {

using test::ids;
using test::ids_of;
using test::Layout;
using test::layout_track;

// The index names the last point of part 1. With sizes {3, 4} and index 4, the cut falls after the
// second point of the second segment: points 0 to 4 go to part 1, and 5 and 6 to part 2.
TEST(SplitTrack, PointsGoToOneSegmentEach) {
  const struct {
    std::vector<std::size_t> sizes;
    std::uint64_t index;
    Layout first, second;
  } cases[] = {
      {{2}, 0, {{0}}, {{1}}},
      {{5}, 3, {ids(0, 3)}, {{4}}},
      {{3, 4}, 4, {ids(0, 4)}, {{5, 6}}},
      {{0, 3, 0, 4, 0}, 2, {ids(0, 2)}, {ids(3, 6)}},  // cut on a segment boundary
      {{1, 1, 1}, 1, {{0, 1}}, {{2}}},
  };
  for (const auto& c : cases) {
    const Track source = layout_track(c.sizes);
    auto parts = split_track_at(source, c.index);
    ASSERT_TRUE(parts.ok()) << c.index;
    EXPECT_EQ(ids_of(parts->first), c.first);
    EXPECT_EQ(ids_of(parts->second), c.second);
    // The source must come out unchanged, so it is compared with a fresh build of the same layout.
    EXPECT_EQ(source, layout_track(c.sizes));
  }
}

// Every valid index, on layouts with empty segments: the two parts hold the source's points in
// order, the first ending at the index.
TEST(SplitTrack, PartsConcatenateToTheSourceAtEveryIndex) {
  const std::vector<std::vector<std::size_t>> layouts = {{2}, {0, 3, 0, 1}, {1, 1, 0, 4}, {5, 0}};
  for (const auto& sizes : layouts) {
    const Track source = layout_track(sizes);
    const std::size_t total = count_points(source);
    // The last index is left out because it would leave part 2 without points.
    for (std::uint64_t index = 0; index + 1 < total; ++index) {
      auto parts = split_track_at(source, index);
      ASSERT_TRUE(parts.ok());
      ASSERT_EQ(parts->first.segments.size(), 1u);
      ASSERT_EQ(parts->second.segments.size(), 1u);
      const auto& a = parts->first.segments[0].points;
      const auto& b = parts->second.segments[0].points;
      const auto refs = collect_point_refs(source);
      ASSERT_EQ(a.size(), index + 1);
      ASSERT_EQ(a.size() + b.size(), total);
      // Part 2 restarts at zero: with index 2, source point 3 is b[0].
      for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(i <= index ? a[i] : b[i - index - 1], *refs[i]);
    }
  }
}

// The point count is judged before the index, so a one-point track gets the first message even for
// index 0. With 5 points, index 3 is the largest accepted. The 64-bit maximum guards the
// comparison against wrapping, since adding 1 to it gives 0.
TEST(SplitTrack, RefusesWithTheIndexAndCount) {
  const struct {
    std::vector<std::size_t> sizes;
    std::uint64_t index;
    const char* message;
  } cases[] = {
      {{}, 0, "Cannot split a track with 1 or fewer points"},
      {{0, 1, 0}, 0, "Cannot split a track with 1 or fewer points"},
      {{3, 2}, 4, "Split index 4 is too large for track with 5 points"},
      {{3, 2}, 9, "Split index 9 is too large for track with 5 points"},
      {{2}, std::numeric_limits<std::uint64_t>::max(),
       "Split index 18446744073709551615 is too large for track with 2 points"},
  };
  for (const auto& c : cases) {
    auto parts = split_track_at(layout_track(c.sizes), c.index);
    ASSERT_FALSE(parts.ok());
    EXPECT_EQ(parts.error(), AppError::edit(c.message));
  }
}

TEST(SplitTrack, NamesAndMetadata) {
  Track source = layout_track({4});
  source.metadata.activity_type = "cycling";
  source.metadata.description = "d";
  source.metadata.creator = "c";
  source.metadata.properties["fit_skipped_records"] = "3";
  source.metadata.time = test::utc(2024, 1, 1);
  source.source_path = "/tmp/x.gpx";
  source.extensions = {"<a/>"};

  const struct {
    std::optional<std::string> name;
    const char* first;
    const char* second;
  } names[] = {{"Morning Ride", "Morning Ride (Part 1)", "Morning Ride (Part 2)"},
               {std::nullopt, "Track (Part 1)", "Track (Part 2)"},
               {"", " (Part 1)", " (Part 2)"}};
  // An empty name is still a name and keeps its place before the suffix; the word Track stands in
  // only when the name is absent.
  for (const auto& n : names) {
    source.metadata.name = n.name;
    auto parts = split_track_at(source, 1);
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts->first.metadata.name, n.first);
    EXPECT_EQ(parts->second.metadata.name, n.second);
    for (const Track* part : {&parts->first, &parts->second}) {
      // Name and time are copied from the part itself, so this comparison covers the remaining
      // metadata fields.
      TrackMetadata expected = source.metadata;
      expected.name = part->metadata.name;
      expected.time = part->metadata.time;
      EXPECT_EQ(part->metadata, expected);
      EXPECT_EQ(part->source_path, source.source_path);
      EXPECT_EQ(part->extensions, source.extensions);
    }
  }
}

TEST(SplitTrack, StartTimes) {
  Track source = layout_track({4});
  source.metadata.time = test::utc(2024, 1, 1);
  auto parts = split_track_at(source, 1);
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts->first.metadata.time, test::utc(2024, 1, 1)) << "part 1 keeps the source's start";
  EXPECT_EQ(parts->second.metadata.time, source.segments[0].points[2].time);

  // Part 2 takes its start from its own first point or else from the source's metadata; it doesn't
  // search further points for a time.
  source.segments[0].points[2].time.reset();  // later points of part 2 still have times
  parts = split_track_at(source, 1);
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts->second.metadata.time, test::utc(2024, 1, 1));

  // With both of those gone, part 2 has no start time.
  source.metadata.time.reset();
  parts = split_track_at(source, 1);
  ASSERT_TRUE(parts.ok());
  EXPECT_FALSE(parts->second.metadata.time);
}

}  // namespace
}  // namespace km
