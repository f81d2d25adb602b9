// Point removal: which points go, the undo data, and that revert puts every point back into its
// own segment (emptied segments re-created) so the track is exactly what it was.
#include <gtest/gtest.h>

#include <cstdint>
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

// A row holds the request as given, with its repeats and odd order, next to the form it must take
// in the undo data.
struct RemoveCase {
  const char* name;
  std::vector<std::size_t> sizes;
  std::vector<std::uint64_t> indices;
  Layout after;
  // Expected in ascending order, without repeats and without indices past the end, so a request of
  // `{5, 2, 5, 99}` on ten points becomes `{2, 5}`.
  std::vector<std::uint64_t> removed_indices;
  std::string description;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class RemovePointsTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemovePointsTest, AppliesRevertsExactlyAndRedoesTheSame) {
  const RemoveCase& c = GetParam();
  const Track original = layout_track(c.sizes);
  Track track = original;
  RemovePoints removal;
  removal.indices = c.indices;
  // The variant takes a copy, and only that copy is filled by the apply.
  TrackEdit edit = removal;

  ASSERT_FALSE(apply_edit(edit, track));
  EXPECT_EQ(ids_of(track), c.after);
  const auto& e = std::get<RemovePoints>(edit);
  EXPECT_EQ(e.indices, c.indices) << "apply must not change the indices it was given";
  std::vector<std::uint64_t> removed;
  for (const auto& r : e.removed_at) {
    removed.push_back(r.index);
    // The recorded index must be the one from before any removal. When 2 and 5 go, the second
    // point sits at 4 once the first is gone, but it has to be stored as 5 to match the untouched
    // track.
    EXPECT_EQ(r.point, collect_point_refs(original)[r.index][0]) << "index " << r.index;
  }
  EXPECT_EQ(removed, c.removed_indices);
  EXPECT_EQ(describe_edit(edit), c.description);
  const Track applied = track;
  const TrackEdit first_apply = edit;

  ASSERT_FALSE(revert_edit(edit, track));
  EXPECT_EQ(track, original);
  // The revert must put back copies or otherwise leave the edit whole, since the redo and a later
  // undo use the same object.
  EXPECT_EQ(edit, first_apply);

  // The second apply starts from an edit with a filled `removed_at` and must end with the same
  // list, not a doubled one.
  ASSERT_FALSE(apply_edit(edit, track));
  EXPECT_EQ(track, applied);
  EXPECT_EQ(edit, first_apply);
}

const RemoveCase kRemoveCases[] = {
    {"RepeatsAndPastEnd", {10}, {5, 2, 5, 99}, {{0, 1, 3, 4, 6, 7, 8, 9}}, {2, 5}, "Remove 2 points"},
    {"EmptyListDropsEmptySegments", {2, 0, 2}, {}, {{0, 1}, {2, 3}}, {}, "Remove 0 points"},
    {"AllPastEnd", {3}, {3, 1000}, {ids(0, 2)}, {}, "Remove 0 points"},
    {"MiddleOfThree", {3}, {1}, {{0, 2}}, {1}, "Remove 1 points"},
    {"LastOfSegmentBeforeAnother", {3, 3}, {2}, {{0, 1}, ids(3, 5)}, {2}, "Remove 1 points"},
    {"FirstOfSecondSegment", {2, 2}, {2}, {{0, 1}, {3}}, {2}, "Remove 1 points"},
    {"EmptiesMiddleSegment", {2, 2, 2}, {3, 2}, {{0, 1}, {4, 5}}, {2, 3}, "Remove 2 points"},
    {"EmptiesLastSegment", {2, 2}, {2, 3}, {{0, 1}}, {2, 3}, "Remove 2 points"},
    {"EverySegmentEmptied", {2, 1}, {0, 1, 2}, {}, {0, 1, 2}, "Remove 3 points"},
    {"SpreadOverSegments", {5, 0, 5}, {9, 0, 4, 5}, {{1, 2, 3}, {6, 7, 8}}, {0, 4, 5, 9}, "Remove 4 points"},
    {"EndsOfEverySegment", {3, 3, 3}, {0, 2, 3, 5, 6, 8}, {{1}, {4}, {7}}, {0, 2, 3, 5, 6, 8}, "Remove 6 points"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, RemovePointsTest, ::testing::ValuesIn(kRemoveCases),
                         [](const ::testing::TestParamInfo<RemoveCase>& p) { return std::string(p.param.name); });

// Undo data that carries only the global indices still puts every point on its old global index.
TEST(RemovePoints, RevertWithoutSegmentSizesRestoresFlatOrder) {
  const Track original = layout_track({4, 4});
  Track track = original;
  RemovePoints edit;
  // One point from inside each segment, so neither segment is emptied and both still exist when
  // the revert runs.
  edit.indices = {1, 6};
  // The functions for this one edit type are called directly, so that the undo data can be altered
  // between the two steps.
  apply_remove_points(track, edit);
  // Without sizes, the revert has only the indices to go by. The track is 0, 2, 3 and 4, 5, 7
  // here; 1 goes back between 0 and 2, and 6 between 5 and 7, which restores both segments of
  // four.
  edit.segment_sizes.clear();
  revert_remove_points(track, edit);
  EXPECT_EQ(track, original);
}

}  // namespace
}  // namespace km
