// Trims and crops: what each apply takes, the undo data it leaves, and that revert gives back the
// track exactly (empty segments included) and a redo repeats the apply exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "support/editing_builders.h"

namespace km {
namespace {

using test::ids;
using test::ids_of;
using test::Layout;
using test::layout_track;

// Adding one to this index wraps to zero, so the cases that use it show that "keep up to here" and
// "remove up to here" are not worked out with a plain plus one.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

enum class Cut { TrimStart, TrimEnd, Crop };

// One row gives the request and everything the apply must produce from it: the track, the undo
// data and the text.
struct CutCase {
  const char* name;
  std::vector<std::size_t> sizes;
  Cut kind;
  // A start trim keeps this index and an end trim keeps it too, from opposite sides: 3 on sizes 3
  // and 5 takes 0 to 2, while 3 on sizes 3 and 2 takes only 4.
  std::uint64_t a;  // cut_index or start_index
  std::uint64_t b;  // end_index of a crop
  // Empty segments do not always survive. A start trim drops them even with a cut of 0, and so
  // does a crop wholly past the end, but an end trim that takes nothing and a reversed crop leave
  // them where they are.
  Layout after;
  // Each pair is a segment's index before the cut and the number of points taken from it. Trims
  // also list empty segments they pass over, as `{1, 0}`, but a crop leaves those out. Cropping 7
  // to 12 from two segments of ten gives `{0, 3}` and `{1, 3}`.
  std::vector<SegmentCount> counts;
  // The points are expected in track order across segment borders, so together with the counts
  // they can be dealt back to the segments they came from.
  std::vector<int> removed;
  std::string description;
};

TrackEdit make_edit(const CutCase& c) {
  switch (c.kind) {
    case Cut::TrimStart: {
      TrimStart e;
      e.cut_index = c.a;
      return e;
    }
    case Cut::TrimEnd: {
      TrimEnd e;
      e.cut_index = c.a;
      return e;
    }
    case Cut::Crop: {
      Crop e;
      e.start_index = c.a;
      e.end_index = c.b;
      return e;
    }
  }
  // The switch returns for each kind, so this only gives the function a result for a value outside
  // the enum.
  return TrimStart{};
}

// The two trims are probed first, which yields null when the edit is of another type; the last
// line then takes the edit for a crop and would throw on a removal or a metadata edit.
const std::vector<TrackPoint>& removed_of(const TrackEdit& e) {
  if (auto* t = std::get_if<TrimStart>(&e)) return t->removed;
  if (auto* t = std::get_if<TrimEnd>(&e)) return t->removed;
  return std::get<Crop>(e).removed;
}

const std::vector<SegmentCount>& counts_of(const TrackEdit& e) {
  if (auto* t = std::get_if<TrimStart>(&e)) return t->segment_counts;
  if (auto* t = std::get_if<TrimEnd>(&e)) return t->segment_counts;
  return std::get<Crop>(e).segment_counts;
}

// GoogleTest finds this through the namespace of its argument, so it must stay beside the struct.
// Failures then show the case name instead of raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, AppliesRevertsExactlyAndRedoesTheSame) {
  const CutCase& c = GetParam();
  const Track original = layout_track(c.sizes);
  Track track = original;
  TrackEdit edit = make_edit(c);

  ASSERT_FALSE(apply_edit(edit, track));
  EXPECT_EQ(ids_of(track), c.after);
  EXPECT_EQ(counts_of(edit), c.counts);
  EXPECT_EQ(ids_of(removed_of(edit)), c.removed);
  EXPECT_EQ(describe_edit(edit), c.description);
  const Track applied = track;
  // This copy is taken with the undo data filled in, and serves as the reference for both the
  // revert and the second apply.
  const TrackEdit first_apply = edit;

  ASSERT_FALSE(revert_edit(edit, track));
  // The comparison covers whole points and empty segments, which the ids alone would not fully
  // show.
  EXPECT_EQ(track, original);
  EXPECT_EQ(edit, first_apply) << "revert must leave the undo data as it was";

  // The edit still holds the undo data of the first apply, so the second must replace it and not
  // add to it: for a trim of one point the removed list has to be `{0}` again, not `{0, 0}`.
  ASSERT_FALSE(apply_edit(edit, track));
  EXPECT_EQ(track, applied);
  EXPECT_EQ(edit, first_apply);
}

// Segments are written A(3) for a segment of three points; [] is an empty segment. Point ids are
// global indices in the original track.
const CutCase kCutCases[] = {
    // Trim from the start.
    {"StartEmptiesFirstSegment", {3, 5}, Cut::TrimStart, 3, 0, {ids(3, 7)}, {{0, 3}}, ids(0, 2), "Trim start (3 points)"},
    {"StartIntoSecondSegment", {3, 5}, Cut::TrimStart, 4, 0, {ids(4, 7)}, {{0, 3}, {1, 1}}, ids(0, 3), "Trim start (4 points)"},
    {"StartOnePoint", {3, 5}, Cut::TrimStart, 1, 0, {{1, 2}, ids(3, 7)}, {{0, 1}}, {0}, "Trim start (1 points)"},
    {"StartZeroDropsEmptySegments", {2, 0, 2}, Cut::TrimStart, 0, 0, {{0, 1}, {2, 3}}, {}, {}, "Trim start (0 points)"},
    {"StartAtCount", {3, 5}, Cut::TrimStart, 8, 0, {}, {{0, 3}, {1, 5}}, ids(0, 7), "Trim start (8 points)"},
    {"StartBeyondWithEmptyInside", {3, 0, 5}, Cut::TrimStart, 100, 0, {}, {{0, 3}, {1, 0}, {2, 5}}, ids(0, 7), "Trim start (8 points)"},
    {"StartMaxIndex", {3}, Cut::TrimStart, kMax, 0, {}, {{0, 3}}, ids(0, 2), "Trim start (3 points)"},
    {"StartOverEmptyFirst", {0, 5}, Cut::TrimStart, 2, 0, {{2, 3, 4}}, {{0, 0}, {1, 2}}, {0, 1}, "Trim start (2 points)"},
    {"StartDropsLaterEmpty", {3, 2, 0}, Cut::TrimStart, 2, 0, {{2}, {3, 4}}, {{0, 2}}, {0, 1}, "Trim start (2 points)"},
    {"StartOnNoSegments", {}, Cut::TrimStart, 5, 0, {}, {}, {}, "Trim start (0 points)"},
    // Trim from the end.
    {"EndAtLastIndexChangesNothing", {3, 0, 2}, Cut::TrimEnd, 4, 0, {ids(0, 2), {}, {3, 4}}, {}, {}, "Trim end (0 points)"},
    {"EndBeyondChangesNothing", {3, 0, 2}, Cut::TrimEnd, 100, 0, {ids(0, 2), {}, {3, 4}}, {}, {}, "Trim end (0 points)"},
    {"EndMaxIndexDoesNotWrap", {3, 0, 2}, Cut::TrimEnd, kMax, 0, {ids(0, 2), {}, {3, 4}}, {}, {}, "Trim end (0 points)"},
    {"EndMaxMinusOne", {3}, Cut::TrimEnd, kMax - 1, 0, {ids(0, 2)}, {}, {}, "Trim end (0 points)"},
    {"EndOnEmptyTrack", {0}, Cut::TrimEnd, 0, 0, {{}}, {}, {}, "Trim end (0 points)"},
    {"EndAcrossSegments", {3, 2}, Cut::TrimEnd, 1, 0, {{0, 1}}, {{0, 1}, {1, 2}}, {2, 3, 4}, "Trim end (3 points)"},
    {"EndKeepsOnlyFirst", {3, 2}, Cut::TrimEnd, 0, 0, {{0}}, {{0, 2}, {1, 2}}, ids(1, 4), "Trim end (4 points)"},
    {"EndVisitsTrailingEmpty", {5, 0}, Cut::TrimEnd, 2, 0, {ids(0, 2)}, {{0, 2}, {1, 0}}, {3, 4}, "Trim end (2 points)"},
    {"EndDropsEarlierEmpty", {0, 5}, Cut::TrimEnd, 2, 0, {ids(0, 2)}, {{1, 2}}, {3, 4}, "Trim end (2 points)"},
    {"EndEmptiesLastSegment", {3, 2}, Cut::TrimEnd, 2, 0, {ids(0, 2)}, {{1, 2}}, {3, 4}, "Trim end (2 points)"},
    {"EndOnePoint", {3, 2}, Cut::TrimEnd, 3, 0, {ids(0, 2), {3}}, {{1, 1}}, {4}, "Trim end (1 points)"},
    // Crop.
    {"CropInsideOneSegment", {10}, Cut::Crop, 2, 4, {{0, 1, 5, 6, 7, 8, 9}}, {{0, 3}}, {2, 3, 4}, "Crop (3 points)"},
    {"CropAcrossBoundary", {10, 10}, Cut::Crop, 7, 12, {ids(0, 6), ids(13, 19)}, {{0, 3}, {1, 3}}, ids(7, 12), "Crop (6 points)"},
    {"CropEmptiesFirstSegment", {10, 10}, Cut::Crop, 0, 14, {ids(15, 19)}, {{0, 10}, {1, 5}}, ids(0, 14), "Crop (15 points)"},
    {"CropEmptiesMiddleSegment", {10, 10, 10}, Cut::Crop, 5, 24, {ids(0, 4), ids(25, 29)}, {{0, 5}, {1, 10}, {2, 5}}, ids(5, 24), "Crop (20 points)"},
    {"CropEmptiesLastSegment", {10, 5}, Cut::Crop, 8, 14, {ids(0, 7)}, {{0, 2}, {1, 5}}, ids(8, 14), "Crop (7 points)"},
    {"CropOnePoint", {10}, Cut::Crop, 3, 3, {{0, 1, 2, 4, 5, 6, 7, 8, 9}}, {{0, 1}}, {3}, "Crop (1 points)"},
    {"CropReversedChangesNothing", {3, 0, 3}, Cut::Crop, 5, 2, {ids(0, 2), {}, ids(3, 5)}, {}, {}, "Crop (0 points)"},
    {"CropPastEndDropsEmpty", {3, 0, 3}, Cut::Crop, 50, 60, {ids(0, 2), ids(3, 5)}, {}, {}, "Crop (0 points)"},
    {"CropSkipsEmptyBetween", {10, 0, 10}, Cut::Crop, 5, 14, {ids(0, 4), ids(15, 19)}, {{0, 5}, {2, 5}}, ids(5, 14), "Crop (10 points)"},
    {"CropToMaxIndex", {3, 3}, Cut::Crop, 4, kMax, {ids(0, 2), {3}}, {{1, 2}}, {4, 5}, "Crop (2 points)"},
    {"CropEverything", {3, 3}, Cut::Crop, 0, kMax, {}, {{0, 3}, {1, 3}}, ids(0, 5), "Crop (6 points)"},
    {"CropAmongEmpties", {0, 3, 0, 3, 0}, Cut::Crop, 2, 3, {{0, 1}, {4, 5}}, {{1, 1}, {3, 1}}, {2, 3}, "Crop (2 points)"},
    {"CropTailOfOneHeadOfNext", {4, 4}, Cut::Crop, 3, 4, {ids(0, 2), ids(5, 7)}, {{0, 1}, {1, 1}}, {3, 4}, "Crop (2 points)"},
};

// The row name becomes part of the test name, so it must be unique within the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Layouts, CutTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

TEST(CollectDrainedPoints, MovesTheRangeAndClosesUp) {
  Track t = layout_track({6});
  // The second number is a count, not an end index: from 2, three points are taken, 2 to 4, and 5
  // moves up next to 1.
  const auto taken = collect_drained_points(t.segments[0], 2, 3);
  EXPECT_EQ(test::ids_of(taken), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(ids_of(t), (Layout{{0, 1, 5}}));
}

}  // namespace
}  // namespace km
