// The undo/redo history: cursor moves, redo truncation, descriptions on both sides.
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

TrackEdit trim_start(std::uint64_t cut) {
  TrimStart e;
  e.cut_index = cut;
  return e;
}
// The cut is the last index kept, not the first one dropped: on ten points a cut of 7 leaves 0 to
// 7 and takes 8 and 9.
TrackEdit trim_end(std::uint64_t cut) {
  TrimEnd e;
  e.cut_index = cut;
  return e;
}
// Both ends belong to the removed range, so `crop(2, 4)` takes three points and `crop(0, 0)` takes
// one.
TrackEdit crop(std::uint64_t a, std::uint64_t b) {
  Crop e;
  e.start_index = a;
  e.end_index = b;
  return e;
}
TrackEdit remove(std::vector<std::uint64_t> indices) {
  RemovePoints e;
  e.indices = std::move(indices);
  return e;
}
TrackEdit rename(std::string name) {
  UpdateMetadata e;
  e.field = MetadataField::Name;
  e.new_value = std::move(name);
  return e;
}
TrackEdit shift(std::int64_t s) {
  ShiftTimestamps e;
  e.offset_seconds = s;
  return e;
}
// One text serves every field: the start time needs a value that reads as a time with an offset,
// while the text fields take it as an ordinary string.
TrackEdit metadata(MetadataField f) {
  UpdateMetadata e;
  e.field = f;
  e.new_value = "2024-05-01T10:00:00.000Z";
  return e;
}

// With nothing recorded, both descriptions are absent rather than empty texts, and undo and redo
// report false without touching the track they are given.
TEST(EditHistory, StartsEmpty) {
  EditHistory h;
  EXPECT_FALSE(h.can_undo());
  EXPECT_FALSE(h.can_redo());
  EXPECT_FALSE(h.undo_description());
  EXPECT_FALSE(h.redo_description());
  Track t = layout_track({3});
  const Track original = t;
  EXPECT_FALSE(h.undo(t));
  EXPECT_FALSE(h.redo(t));
  EXPECT_EQ(t, original);
}

TEST(EditHistory, RecordAfterUndoDropsTheUndoneEntry) {
  Track t = layout_track({10});
  EditHistory h;
  // `record_edit` hands back an error when it refuses, so a false result means the edit was
  // applied and recorded.
  ASSERT_FALSE(record_edit(t, h, trim_start(2)));
  ASSERT_TRUE(h.undo(t));
  // The undo has brought all ten points back, so this cut counts from the full track; 8 and 9 go,
  // which gives the "2 points" below.
  ASSERT_FALSE(record_edit(t, h, trim_end(7)));
  EXPECT_EQ(h.entries().size(), 1u);
  EXPECT_EQ(h.cursor(), 1u);
  EXPECT_FALSE(h.can_redo());
  EXPECT_EQ(h.undo_description(), "Trim end (2 points)");
  EXPECT_EQ(ids_of(t), (Layout{ids(0, 7)}));
}

// However many entries are undone, the next record drops all of them.
TEST(EditHistory, RecordDropsEveryUndoneEntry) {
  for (std::size_t undos = 0; undos <= 3; ++undos) {
    SCOPED_TRACE(undos);
    Track t = layout_track({10});
    EditHistory h;
    std::vector<Track> states{t};
    // Each cut is the last index but one of the track at that moment, so every trim takes exactly
    // one point: 10, 9, 8, then 7 left. `states[k]` is the track after k trims.
    for (std::uint64_t cut : {8, 7, 6}) {
      ASSERT_FALSE(record_edit(t, h, trim_end(cut)));
      states.push_back(t);
    }
    for (std::size_t k = 0; k < undos; ++k) ASSERT_TRUE(h.undo(t));
    ASSERT_FALSE(record_edit(t, h, shift(5)));
    // The trims still applied stay and the shift is added: after two undos one trim remains, which
    // makes two entries.
    EXPECT_EQ(h.entries().size(), 3 - undos + 1);
    EXPECT_EQ(h.cursor(), h.entries().size());
    EXPECT_FALSE(h.can_redo());
    EXPECT_FALSE(h.redo_description());
    EXPECT_EQ(h.undo_description(), "Shift timestamps (5s)");
    ASSERT_TRUE(h.undo(t));
    EXPECT_EQ(t, states[3 - undos]);
    // With all three trims undone the shift was the only entry, so after its undo there is no
    // earlier text to compare.
    if (3 - undos > 0) {
      EXPECT_EQ(h.undo_description(), "Trim end (1 points)");
    }
  }
}

TEST(EditHistory, UndoAllGivesBackTheImportRedoAllTheEdit) {
  Track t = layout_track({4, 0, 6, 5});
  t.metadata.time = test::utc(2024, 5, 1, 9, 59, 0, 250000000);
  const Track imported = t;
  EditHistory h;
  // The order matters, because each edit's indices count in the track the earlier ones left. The
  // trim leaves 14 of the 15 points, the crop 11, the removal 9 (99 is past the end) and the last
  // trim 5.
  const TrackEdit edits[] = {trim_start(1), shift(-30), crop(3, 5),      rename("Morning Ride"), remove({0, 4, 99}),
                             trim_end(4),   shift(7200), metadata(MetadataField::StartTime)};
  std::vector<Track> states{t};
  for (const auto& e : edits) {
    ASSERT_FALSE(record_edit(t, h, e));
    states.push_back(t);
  }
  // The index is tested before it is decremented, so the unsigned loop visits 7 down to 0 and
  // stops without wrapping. `states[i]` is the track just before entry i.
  for (std::size_t i = std::size(edits); i-- > 0;) {
    ASSERT_TRUE(h.undo(t));
    EXPECT_EQ(t, states[i]) << "after undoing entry " << i;
  }
  EXPECT_EQ(t, imported);
  EXPECT_FALSE(h.undo(t));
  for (std::size_t i = 0; i < std::size(edits); ++i) {
    ASSERT_TRUE(h.redo(t));
    EXPECT_EQ(t, states[i + 1]) << "after redoing entry " << i;
  }
  EXPECT_FALSE(h.redo(t));
}

TEST(EditHistory, RedoTextEqualsTheUndoTextJustBefore) {
  Track t = layout_track({10});
  EditHistory h;
  ASSERT_FALSE(record_edit(t, h, crop(2, 4)));
  ASSERT_FALSE(record_edit(t, h, remove({0, 0, 1})));
  // Undoing runs from newest to oldest, so when the loop ends the next entry to redo is the first
  // one recorded, the crop.
  while (h.can_undo()) {
    const auto undo_text = h.undo_description();
    ASSERT_TRUE(h.undo(t));
    EXPECT_EQ(h.redo_description(), undo_text);
  }
  EXPECT_EQ(h.redo_description(), "Crop (3 points)");
}

TEST(EditHistory, NoOpEditsAreRecordedAsSteps) {
  Track t = layout_track({3});
  t.metadata.name = "Same";
  EditHistory h;
  // The track has no empty segments that a trim or removal could drop, so none of these five edits
  // changes it, yet each takes a place in the history.
  for (const auto& e : {trim_start(0), trim_end(99), remove({}), shift(0), rename("Same")}) ASSERT_FALSE(record_edit(t, h, e));
  EXPECT_EQ(h.entries().size(), 5u);
  EXPECT_EQ(h.cursor(), 5u);
}

TEST(DescribeEdit, TextsOfEveryVariant) {
  const struct {
    TrackEdit edit;
    const char* text;
  } cases[] = {
      {trim_start(1), "Trim start (1 points)"},
      {trim_end(99), "Trim end (0 points)"},
      {crop(0, 0), "Crop (1 points)"},
      {remove({5, 2, 5, 99}), "Remove 2 points"},
      {metadata(MetadataField::Name), "Edit name"},
      {metadata(MetadataField::ActivityType), "Edit activity type"},
      {metadata(MetadataField::Description), "Edit description"},
      {metadata(MetadataField::StartTime), "Edit start time"},
      {shift(-30), "Shift timestamps (-30s)"},
      {shift(30), "Shift timestamps (30s)"},
      {shift(0), "Shift timestamps (0s)"},
  };
  // The counts tell what was really taken, not what was asked for: repeats in a removal count once
  // and indices past the end count as nothing, so `{5, 2, 5, 99}` gives 2.
  for (const auto& c : cases) {
    Track t = layout_track({10});
    EditHistory h;
    ASSERT_FALSE(record_edit(t, h, c.edit));
    EXPECT_EQ(h.undo_description(), c.text);
    ASSERT_TRUE(h.undo(t));
    EXPECT_EQ(h.redo_description(), c.text);
  }
}

}  // namespace
}  // namespace km
