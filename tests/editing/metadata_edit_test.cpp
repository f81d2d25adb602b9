// Metadata edits and time shifts, through the TrackEdit operations the history runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "editing/edit_history.h"
#include "model/time_value.h"
#include "support/editing_builders.h"

namespace km {
namespace {

using test::utc;

// An absent value clears the field, while an empty string is a value of its own and is stored as
// such.
TrackEdit metadata_edit(MetadataField field, std::optional<std::string> value) {
  UpdateMetadata e;
  e.field = field;
  e.new_value = std::move(value);
  return e;
}

TrackEdit shift_edit(std::int64_t seconds) {
  ShiftTimestamps e;
  e.offset_seconds = seconds;
  return e;
}

TEST(ParseMetadataField, MatchesExactNamesOnly) {
  EXPECT_EQ(parse_metadata_field("name"), MetadataField::Name);
  EXPECT_EQ(parse_metadata_field("activity_type"), MetadataField::ActivityType);
  EXPECT_EQ(parse_metadata_field("description"), MetadataField::Description);
  EXPECT_EQ(parse_metadata_field("start_time"), MetadataField::StartTime);
  // Matching is by the whole text: another case, a trailing space, the empty text and an unknown
  // name each give no field.
  for (const char* bad : {"Name", "activityType", "start_time ", "", "creator"}) EXPECT_FALSE(parse_metadata_field(bad)) << bad;
}

struct TextFieldCase {
  MetadataField field;
  std::optional<std::string> before;
  std::optional<std::string> value;
};

// Every field other than the name and the activity type ends up at the description, so this must
// not be called with the start time, which is not a text.
std::optional<std::string>& slot(Track& t, MetadataField f) {
  if (f == MetadataField::Name) return t.metadata.name;
  if (f == MetadataField::ActivityType) return t.metadata.activity_type;
  return t.metadata.description;
}

TEST(UpdateMetadata, TextFieldsSetClearAndRestore) {
  const TextFieldCase cases[] = {
      {MetadataField::Name, "Morning Ride", ""},           // empty stays empty, not absent
      {MetadataField::Name, "Morning Ride", std::nullopt},  // absent clears
      {MetadataField::Name, std::nullopt, "Evening"},       // undo gives back "no name"
      {MetadataField::ActivityType, "cycling", "running"},
      {MetadataField::Description, "", "notes"},
      {MetadataField::Description, "same", "same"},  // unchanged value is still an edit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<absent>"));
    Track t = test::layout_track({2});
    slot(t, c.field) = c.before;
    const Track original = t;
    TrackEdit edit = metadata_edit(c.field, c.value);
    // Applying writes the previous value into the edit itself. The same object must therefore go
    // on to the revert; a fresh copy of the request would have nothing to restore.
    ASSERT_FALSE(apply_edit(edit, t));
    EXPECT_EQ(slot(t, c.field), c.value);
    EXPECT_EQ(std::get<UpdateMetadata>(edit).old_value, c.before);
    ASSERT_FALSE(revert_edit(edit, t));
    // Comparing the whole track also shows that no neighbouring field was touched.
    EXPECT_EQ(t, original);
    // The redo runs on the edit that already carries undo data, and must set the same value as the
    // first apply.
    ASSERT_FALSE(apply_edit(edit, t));
    EXPECT_EQ(slot(t, c.field), c.value);
  }
}

TEST(UpdateMetadata, StartTimeTextsReadLeniently) {
  // The readable texts, apart from the one with half a second, name this same instant: 12:00 at
  // +02:00 and 05:30 at -04:30 are both 10:00 UTC.
  const TimeValue ten = utc(2024, 5, 1, 10);
  const struct {
    const char* text;
    std::optional<TimeValue> expected;
  } cases[] = {
      {"2024-05-01T10:00:00Z", ten},
      {"2024-05-01 12:00:00+02:00", ten},
      {"2024-05-01t10:00:00 UTC", ten},
      {"2024-05-01T10:00:00.000Z", ten},
      {"2024-05-01T10:00:00.5z", utc(2024, 5, 1, 10, 0, 0, 500000000)},
      {"2024-05-01T05:30:00-04:30", ten},
      {"2024-05-01T10:00:00 uTc", ten},
      {"2024-05-01T10:00:00\tZ \t", ten},  // whitespace before the offset and after it
      {"2024-05-01T10:00:00", std::nullopt},  // the offset is required
      {"2024-05-01T10:00:00Z x", std::nullopt},
      {"2024-05-01  10:00:00Z", std::nullopt},  // exactly one separator
      {"2024-05-01T10:00:00.Z", std::nullopt},
      {"tomorrow", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    Track t;
    // The old time differs from every expected result, so a text that cannot be read is seen to
    // clear the field and not merely to leave it alone.
    t.metadata.time = utc(2000, 1, 1);
    TrackEdit edit = metadata_edit(MetadataField::StartTime, c.text);
    // A text that cannot be read is not an error: the edit succeeds, clears the start time and can
    // be undone like any other.
    ASSERT_FALSE(apply_edit(edit, t));
    EXPECT_EQ(t.metadata.time, c.expected) << c.text;
    ASSERT_FALSE(revert_edit(edit, t));
    EXPECT_EQ(t.metadata.time, utc(2000, 1, 1)) << c.text;
  }
}

// The old start time goes into the undo data as its RFC 3339 text; every such text must read back
// to the same instant, or an undo would silently clear the start time.
TEST(UpdateMetadata, StartTimeUndoIsExactAcrossTheWholeRange) {
  // These are the forms most likely to lose something on the way through text: fractions of
  // different lengths, second 60, years below zero or with more than four digits, and times at
  // both ends of the range.
  const TimeValue starts[] = {
      utc(2024, 5, 1, 10, 0, 0, 500000000),
      utc(2024, 5, 1, 10, 0, 0, 123456789),
      utc(2016, 12, 31, 23, 59, 60),             // leap second
      utc(2016, 12, 31, 23, 59, 60, 250000000),  // leap second with fraction
      utc(10000, 1, 1),
      utc(-1, 12, 31, 23, 59, 59),
      utc(0, 1, 1),
      utc(-262143, 1, 1),
      utc(262142, 12, 31, 23, 59, 59, 999999999),
  };
  for (const TimeValue& start : starts) {
    Track t;
    t.metadata.time = start;
    TrackEdit edit = metadata_edit(MetadataField::StartTime, "2024-01-01T00:00:00Z");
    ASSERT_FALSE(apply_edit(edit, t));
    // The new value plays no part in this check; what counts is that the stored text is the
    // formatter's own, since the revert has to read it back.
    EXPECT_EQ(std::get<UpdateMetadata>(edit).old_value, format_rfc3339(start));
    ASSERT_FALSE(revert_edit(edit, t));
    EXPECT_EQ(t.metadata.time, start) << format_rfc3339(start);
  }
}

TEST(UpdateMetadata, StartTimeUndoKeepsMillisecondsAndRedoSetsTheSameValue) {
  Track t;
  t.metadata.time = utc(2024, 5, 1, 10, 0, 0, 500000000);
  // 14:00 at +02:00 is 12:00 UTC, so the text the user gave and the normal form of the same
  // instant differ, which the check on `new_value` below relies on.
  TrackEdit edit = metadata_edit(MetadataField::StartTime, "2024-05-01 14:00:00+02:00");
  ASSERT_FALSE(apply_edit(edit, t));
  EXPECT_EQ(std::get<UpdateMetadata>(edit).old_value, "2024-05-01T10:00:00.500+00:00");
  ASSERT_FALSE(revert_edit(edit, t));
  EXPECT_EQ(t.metadata.time, utc(2024, 5, 1, 10, 0, 0, 500000000));
  // After the undo the edit holds the time that was set, written in UTC, and no longer the text
  // first given. The redo reads this one and must arrive at 12:00 again.
  EXPECT_EQ(std::get<UpdateMetadata>(edit).new_value, "2024-05-01T12:00:00+00:00");
  ASSERT_FALSE(apply_edit(edit, t));
  EXPECT_EQ(t.metadata.time, utc(2024, 5, 1, 12));
}

TEST(UpdateMetadata, RefusedTextClearsAndUndoRestores) {
  Track t;
  t.metadata.time = utc(2024, 5, 1, 10);
  TrackEdit edit = metadata_edit(MetadataField::StartTime, "tomorrow");
  ASSERT_FALSE(apply_edit(edit, t));
  EXPECT_FALSE(t.metadata.time);
  ASSERT_FALSE(revert_edit(edit, t));
  EXPECT_EQ(t.metadata.time, utc(2024, 5, 1, 10));
  // The redo has to clear the start time again; it must not fail, nor leave the restored time in
  // place, because the first text could not be read.
  ASSERT_FALSE(apply_edit(edit, t));
  EXPECT_FALSE(t.metadata.time);
}

TEST(ShiftTimestamps, MovesEveryTimeAndUndoesExactly) {
  Track t = test::layout_track({2, 0, 2});
  t.metadata.time = utc(2024, 5, 1, 9, 0, 0, 250000000);
  // One point has no time and must stay without one. The next line gives another a fraction just
  // below a full second, which a shift by whole seconds must keep.
  t.segments[0].points[1].time.reset();
  t.segments[2].points[0].time = utc(2024, 5, 1, 10, 0, 0, 999999999);
  const Track original = t;

  // Each round ends with a revert on the same track, so every shift starts from the original times
  // and the offsets do not add up.
  for (const std::int64_t seconds : {3600, -30, 0}) {
    SCOPED_TRACE(seconds);
    TrackEdit edit = shift_edit(seconds);
    ASSERT_FALSE(apply_edit(edit, t));
    EXPECT_EQ(t.metadata.time, original.metadata.time->plus_seconds(seconds));
    for (std::size_t s = 0; s < t.segments.size(); ++s) {
      // The sizes are checked first because the loop below indexes both tracks with the same
      // numbers.
      ASSERT_EQ(t.segments[s].points.size(), original.segments[s].points.size());
      for (std::size_t j = 0; j < t.segments[s].points.size(); ++j) {
        const auto& before = original.segments[s].points[j];
        // The expected point is a full copy with only its time moved, so a change to any other
        // part of the point fails too.
        TrackPoint expected = before;
        if (before.time) expected.time = before.time->plus_seconds(seconds);
        EXPECT_EQ(t.segments[s].points[j], expected);
      }
    }
    ASSERT_FALSE(revert_edit(edit, t));
    EXPECT_EQ(t, original);
  }
}

TEST(ShiftTimestamps, TrackWithoutTimesIsUnchanged) {
  Track t = test::layout_track({3});
  for (auto& p : t.segments[0].points) p.time.reset();
  t.metadata.time.reset();
  const Track original = t;
  // Nothing can leave the range, so even the largest offset is accepted.
  for (const std::int64_t seconds : {std::int64_t{86400}, kMaxShiftSeconds, -kMaxShiftSeconds}) {
    // The largest offset passes here only because there is no time to move; the cases further down
    // refuse the same offset on a track that has times.
    TrackEdit edit = shift_edit(seconds);
    ASSERT_FALSE(apply_edit(edit, t)) << seconds;
    EXPECT_EQ(t, original);
    ASSERT_FALSE(revert_edit(edit, t)) << seconds;
    EXPECT_EQ(t, original);
  }
  // The magnitude limit holds even when no time would move.
  for (const std::int64_t seconds : {kMaxShiftSeconds + 1, -kMaxShiftSeconds - 1}) {
    EditHistory history;
    // This goes through the history and not `apply_edit`, to show that a refused shift also leaves
    // no entry behind.
    EXPECT_TRUE(record_edit(t, history, shift_edit(seconds))) << seconds;
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(t, original);
  }
}

TEST(ShiftTimestamps, LeapSecondShiftsAndComesBack) {
  Track t;
  t.segments.push_back(test::segment({test::point(0, 0, utc(2016, 12, 31, 23, 59, 60, 500000000))}));
  const Track original = t;
  // A day earlier the clock has no second 60, so the way back must land on 23:59:60.5 again and
  // not on a second beside it.
  TrackEdit edit = shift_edit(-86400);
  ASSERT_FALSE(apply_edit(edit, t));
  ASSERT_FALSE(revert_edit(edit, t));
  EXPECT_EQ(t, original);
}

// A refused shift changes nothing at all, even when only the last time would leave the range.
TEST(ShiftTimestamps, RefusedBeforeAnythingChanges) {
  const std::int64_t kLimit = kMaxShiftSeconds;
  // The number is written out so that a change to the constant is noticed. It equals INT64_MAX
  // divided by 1000, rounded down.
  ASSERT_EQ(kLimit, 9223372036854775);
  const struct {
    const char* name;
    std::optional<TimeValue> start;
    TimeValue last_point;
    std::int64_t seconds;
    bool refused;
  } cases[] = {
      {"MagnitudeAboveLimit", std::nullopt, utc(2024, 1, 1), kLimit + 1, true},
      {"NegativeMagnitudeAboveLimit", std::nullopt, utc(2024, 1, 1), -kLimit - 1, true},
      {"Int64Min", std::nullopt, utc(2024, 1, 1), INT64_MIN, true},
      {"Int64Max", std::nullopt, utc(2024, 1, 1), INT64_MAX, true},
      {"LimitButOutOfRange", std::nullopt, utc(2024, 1, 1), kLimit, true},
      {"LastPointPastTheEnd", std::nullopt, utc(262142, 12, 31, 23, 59, 0), 60, true},
      {"LastPointToTheEnd", std::nullopt, utc(262142, 12, 31, 23, 58, 59), 60, false},
      {"StartBeforeTheBeginning", utc(-262143, 1, 1), utc(2024, 1, 1), -1, true},
      {"StartAtTheBeginning", utc(-262143, 1, 1, 0, 0, 1), utc(2024, 1, 1), -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Track t = test::layout_track({3});
    t.metadata.time = c.start;
    // Only the last point, or the start time, comes near an end of the range; the points before it
    // could be shifted without trouble.
    t.segments[0].points[2].time = c.last_point;
    const Track original = t;
    EditHistory history;
    const auto error = record_edit(t, history, shift_edit(c.seconds));
    EXPECT_EQ(bool(error), c.refused);
    if (error) {
      EXPECT_EQ(error->kind(), AppError::Kind::EditError);
      // Only the fixed part of the message is compared, so the rest of its wording can change
      // without breaking the test.
      EXPECT_NE(error->message().find("Cannot shift timestamps by"), std::string::npos) << error->message();
      // Had the times been moved one by one until one failed, the first two points would already
      // differ here; the whole range has to be checked before the first write.
      EXPECT_EQ(t, original);
      EXPECT_FALSE(history.can_undo());
      EXPECT_TRUE(history.entries().empty());
    } else {
      // An accepted shift that ends right at the limit must also come back exactly, for example
      // 23:58:59 plus 60 seconds in the last year.
      EXPECT_TRUE(history.undo(t));
      EXPECT_EQ(t, original);
    }
  }
}

}  // namespace
}  // namespace km
