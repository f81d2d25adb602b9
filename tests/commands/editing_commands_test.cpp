/*
 * Checks the track-editing commands by calling them by name through CommandHarness and comparing
 * their JSON replies, mostly as text. timed_track builds an equal track on each call, so a test
 * can open one and later compare the stored track with a fresh one. Edits that succeed become
 * history entries, which the tests read through the undo_redo part of the reply. Other tests fix
 * the order of checks, where arguments that can be judged alone come before the track lookup, and
 * show that failed shifts and detect_spikes record nothing.
 */
#include <gtest/gtest.h>

#include "support/command_fixture.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::CommandHarness;
using test::member_json;

// Steps of 1e-4 degrees of latitude, about 11 m, one second apart: a steady 11 m/s, well under the
// limit of 30 used for spikes below.
Track timed_track(int points) {
  const TimeValue t0 = test::utc(2024, 5, 1, 6);
  TrackSegment s;
  for (int i = 0; i < points; ++i) s.points.push_back(test::point(47 + i * 1e-4, 8, t0.plus_seconds(i)));
  Track t = test::track({s});
  t.metadata.name = "Ride";
  return t;
}

std::string undo_redo(const std::string& edit_result) { return member_json(edit_result, "undo_redo"); }
std::string points_of(const std::string& edit_result) {
  return member_json(member_json(edit_result, "summary"), "point_count");
}

// Builds the expected undo_redo object. It is compared as text, so key order and spacing must
// match the reply, and descriptions are not escaped. state_json(true, false, "Edit name", nullptr)
// gives {"can_undo":true,"can_redo":false,"undo_description":"Edit name","redo_description":null}.
std::string state_json(bool can_undo, bool can_redo, const char* undo, const char* redo) {
  auto text = [](const char* t) { return t ? std::string("\"") + t + "\"" : std::string("null"); };
  return std::string("{\"can_undo\":") + (can_undo ? "true" : "false") + ",\"can_redo\":" +
         (can_redo ? "true" : "false") + ",\"undo_description\":" + text(undo) + ",\"redo_description\":" +
         text(redo) + "}";
}

struct EditCase {
  const char* command;
  // Starts with a comma, as it is pasted between the trackId member and the closing brace:
  // ,"offsetSeconds":0 becomes {"trackId":"track_1","offsetSeconds":0}.
  const char* args;  // trackId is track_1
  const char* description;
  int points_after;  // of 10
};

class RecordedEdits : public testing::TestWithParam<EditCase> {};

// Every recording command applies its edit, reports it, and is undone and redone by the history.
TEST_P(RecordedEdits, ApplyUndoRedo) {
  const EditCase& c = GetParam();
  CommandHarness h;
  h.open(timed_track(10));
  const std::string args = std::string("{\"trackId\":\"track_1\"") + c.args + "}";
  const std::string applied = h.ok(c.command, args);
  EXPECT_EQ(member_json(member_json(applied, "summary"), "id"), "\"track_1\"");
  EXPECT_EQ(points_of(applied), std::to_string(c.points_after));
  EXPECT_EQ(undo_redo(applied), state_json(true, false, c.description, nullptr));

  const std::string undone = h.ok("undo_edit", R"({"trackId":"track_1"})");
  EXPECT_EQ(points_of(undone), "10");
  EXPECT_EQ(undo_redo(undone), state_json(false, true, nullptr, c.description));
  {
    // Counts alone prove little here, as metadata and time edits keep all 10 points, so the whole
    // track is compared. The block gives the lock back before redo_edit, which needs the state.
    auto s = h.state.lock();
    EXPECT_EQ(s->tracks.at("track_1").track, timed_track(10));
  }
  const std::string redone = h.ok("redo_edit", R"({"trackId":"track_1"})");
  // Redo must give back the very reply of the first run, summary and history state included.
  EXPECT_EQ(redone, applied);
  EXPECT_EQ(h.ok("get_undo_redo_state", R"({"trackId":"track_1"})"), undo_redo(applied));
}

// trim_track keeps the cut point: at 3, from the start, it drops points 0 to 2 and leaves 7; from
// the end it drops 4 to 9 and leaves 4. 18446744073709551615 is the largest unsigned 64-bit value,
// so adding 1 to it would wrap to 0. crop_track removes the range, both ends included: 2 to 4
// takes out 3 points. In [9,1,1,400] the repeat counts once and 400 lies past the end, which
// leaves 2 removals. Edits without effect, such as an empty list or a shift of 0, are recorded all
// the same.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordedEdits,
    testing::Values(EditCase{"trim_track", R"(,"cutIndex":3,"fromStart":true)", "Trim start (3 points)", 7},
                    EditCase{"trim_track", R"(,"cutIndex":3,"fromStart":false)", "Trim end (6 points)", 4},
                    EditCase{"trim_track", R"(,"cutIndex":18446744073709551615,"fromStart":true)",
                             "Trim start (10 points)", 0},
                    EditCase{"trim_track", R"(,"cutIndex":18446744073709551615,"fromStart":false)",
                             "Trim end (0 points)", 10},
                    EditCase{"crop_track", R"(,"startIndex":2,"endIndex":4)", "Crop (3 points)", 7},
                    EditCase{"crop_track", R"(,"startIndex":5,"endIndex":5)", "Crop (1 points)", 9},
                    EditCase{"remove_points", R"(,"indices":[9,1,1,400])", "Remove 2 points", 8},
                    EditCase{"remove_points", R"(,"indices":[])", "Remove 0 points", 10},
                    EditCase{"update_metadata", R"(,"field":"name","value":"New")", "Edit name", 10},
                    EditCase{"update_metadata", R"(,"field":"activity_type")", "Edit activity type", 10},
                    EditCase{"update_metadata", R"(,"field":"description","value":null)", "Edit description", 10},
                    EditCase{"update_metadata", R"(,"field":"start_time","value":"2020-01-01T00:00:00Z")",
                             "Edit start time", 10},
                    EditCase{"shift_timestamps", R"(,"offsetSeconds":-30)", "Shift timestamps (-30s)", 10},
                    EditCase{"shift_timestamps", R"(,"offsetSeconds":0)", "Shift timestamps (0s)", 10}));

TEST(EditingCommands, StatelessChecksComeBeforeTheTrackLookup) {
  CommandHarness h;
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  // track_9 is not open, so a reply other than TrackNotFound shows a check made without the track.
  // Cropping 5 to 3 stops at the range check, while 3 to 5 gets as far as the lookup. Field names
  // must match exactly: Name, and name with a trailing space, are unknown.
  const std::vector<Case> cases = {
      {"crop_track", R"({"trackId":"track_9","startIndex":5,"endIndex":3})",
       R"({"EditError":"start_index must be <= end_index"})"},
      {"update_metadata", R"({"trackId":"track_9","field":"Name","value":"x"})",
       R"({"EditError":"Unknown metadata field: Name"})"},
      {"update_metadata", R"({"trackId":"track_9","field":"title"})", R"({"EditError":"Unknown metadata field: title"})"},
      {"update_metadata", R"({"trackId":"track_9","field":"name "})", R"({"EditError":"Unknown metadata field: name "})"},
      {"crop_track", R"({"trackId":"track_9","startIndex":3,"endIndex":5})", R"({"TrackNotFound":"track_9"})"},
      {"trim_track", R"({"trackId":"track_9","cutIndex":1,"fromStart":true})", R"({"TrackNotFound":"track_9"})"},
      {"remove_points", R"({"trackId":"track_9","indices":[]})", R"({"TrackNotFound":"track_9"})"},
      {"shift_timestamps", R"({"trackId":"track_9","offsetSeconds":1})", R"({"TrackNotFound":"track_9"})"},
      {"undo_edit", R"({"trackId":"track_9"})", R"({"TrackNotFound":"track_9"})"},
      {"redo_edit", R"({"trackId":"track_9"})", R"({"TrackNotFound":"track_9"})"},
      {"get_undo_redo_state", R"({"trackId":"track_9"})", R"({"TrackNotFound":"track_9"})"},
      {"detect_spikes", R"({"trackId":"track_9","maxSpeedMs":30})", R"({"TrackNotFound":"track_9"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(h.err(c.command, c.args), c.reply) << c.command << " " << c.args;
}

TEST(EditingCommands, UndoAndRedoAtTheEndsOfTheHistory) {
  CommandHarness h;
  h.open(timed_track(5));
  const char* id = R"({"trackId":"track_1"})";
  EXPECT_EQ(h.err("undo_edit", id), R"({"EditError":"Nothing to undo"})");
  EXPECT_EQ(h.err("redo_edit", id), R"({"EditError":"Nothing to redo"})");
  EXPECT_EQ(h.ok("get_undo_redo_state", id), state_json(false, false, nullptr, nullptr));
  h.ok("trim_track", R"({"trackId":"track_1","cutIndex":1,"fromStart":true})");
  h.ok("undo_edit", id);
  EXPECT_EQ(h.err("undo_edit", id), R"({"EditError":"Nothing to undo"})");
  h.ok("redo_edit", id);
  EXPECT_EQ(h.err("redo_edit", id), R"({"EditError":"Nothing to redo"})");
  // A new edit after an undo drops the undone entry.
  h.ok("undo_edit", id);
  const std::string fresh = h.ok("shift_timestamps", R"({"trackId":"track_1","offsetSeconds":30})");
  EXPECT_EQ(undo_redo(fresh), state_json(true, false, "Shift timestamps (30s)", nullptr));
  EXPECT_EQ(h.err("redo_edit", id), R"({"EditError":"Nothing to redo"})");
}

TEST(EditingCommands, StartTimeEditsMetadataWhileShiftsMoveTheSummaryStart) {
  CommandHarness h;
  h.open(timed_track(3));
  const std::string edited =
      h.ok("update_metadata", R"({"trackId":"track_1","field":"start_time","value":"2020-01-01T00:00:00Z"})");
  // The summary's start_time comes from the points and ignores the metadata edit, which shows only
  // in own_start_time. The shift of 90 seconds then moves both by 1:30.
  EXPECT_EQ(member_json(member_json(edited, "summary"), "start_time"), "\"2024-05-01T06:00:00+00:00\"");
  EXPECT_EQ(member_json(member_json(edited, "summary"), "own_start_time"), "\"2020-01-01T00:00:00+00:00\"");
  const std::string shifted = h.ok("shift_timestamps", R"({"trackId":"track_1","offsetSeconds":90})");
  EXPECT_EQ(member_json(member_json(shifted, "summary"), "start_time"), "\"2024-05-01T06:01:30+00:00\"");
  EXPECT_EQ(member_json(member_json(shifted, "summary"), "own_start_time"), "\"2020-01-01T00:01:30+00:00\"");
  auto s = h.state.lock();
  EXPECT_EQ(s->tracks.at("track_1").track.metadata.time, test::utc(2020, 1, 1, 0, 1, 30));
}

TEST(EditingCommands, AShiftOutOfRangeFailsAndChangesNothing) {
  CommandHarness h;
  h.open(timed_track(3));
  // All of these fit a signed 64-bit integer, so they pass the argument check and fail in the edit
  // itself. Even the smallest in size, 9000000000000 seconds, is about 285,000 years.
  for (const char* offset : {"9223372036854775807", "-9223372036854775808", "9223372036854775", "9000000000000", "-9000000000000"}) {
    const std::string json =
        h.err("shift_timestamps", std::string(R"({"trackId":"track_1","offsetSeconds":)") + offset + "}");
    EXPECT_EQ(json.rfind("{\"EditError\":", 0), 0u) << offset << " -> " << json;
  }
  EXPECT_EQ(h.ok("get_undo_redo_state", R"({"trackId":"track_1"})"), state_json(false, false, nullptr, nullptr));
  {
    auto s = h.state.lock();
    EXPECT_EQ(s->tracks.at("track_1").track, timed_track(3));
  }
  // Later commands are served as before.
  EXPECT_EQ(points_of(h.ok("trim_track", R"({"trackId":"track_1","cutIndex":1,"fromStart":true})")), "2");
}

TEST(EditingCommands, UpdateMetadataWithoutValueClears) {
  CommandHarness h;
  h.open(timed_track(2));
  const std::string cleared = h.ok("update_metadata", R"({"trackId":"track_1","field":"name"})");
  EXPECT_EQ(member_json(member_json(cleared, "summary"), "name"), "null");
  // A missing value clears the name to null, while an empty string is kept as a name of its own.
  // Both are recorded, so two undos lead back through null to Ride.
  const std::string empty = h.ok("update_metadata", R"({"trackId":"track_1","field":"name","value":""})");
  EXPECT_EQ(member_json(member_json(empty, "summary"), "name"), "\"\"");
  h.ok("undo_edit", R"({"trackId":"track_1"})");
  h.ok("undo_edit", R"({"trackId":"track_1"})");
  auto s = h.state.lock();
  EXPECT_EQ(s->tracks.at("track_1").track.metadata.name, "Ride");
}

TEST(DetectSpikes, ReportsCandidatesAndChangesNothing) {
  CommandHarness h;
  Track t = timed_track(5);
  t.segments[0].points[2].lat = 48;  // about 110 km away and back within two seconds
  h.open(t);
  for (const char* threshold : {"30", "30.5"}) {
    rapidjson::Document list = test::parse_json(
        h.ok("detect_spikes", std::string(R"({"trackId":"track_1","maxSpeedMs":)") + threshold + "}"));
    ASSERT_TRUE(list.IsArray());
    ASSERT_GE(list.Size(), 1u) << threshold;
    EXPECT_EQ(list[0]["point_index"].GetUint64(), 2u);
  }
  // The jump is roughly 1.1e5 m/s, far below this limit, so nothing is left to report.
  EXPECT_EQ(h.ok("detect_spikes", R"({"trackId":"track_1","maxSpeedMs":1e9})"), "[]");
  EXPECT_EQ(h.ok("get_undo_redo_state", R"({"trackId":"track_1"})"), state_json(false, false, nullptr, nullptr));
}

TEST(DetectSpikes, ALimitOfZeroOrLessIsRefusedBeforeTheTrackIsLookedUp) {
  CommandHarness h;
  h.open(timed_track(5));
  for (const char* id : {"track_1", "track_9"}) {
    // 1e-400 is positive as written but too small for a double, so it is read as 0 and refused.
    for (const char* limit : {"0", "-0.0", "-1", "-1e308", "1e-400"}) {
      EXPECT_EQ(h.err("detect_spikes", std::string(R"({"trackId":")") + id + R"(","maxSpeedMs":)" + limit + "}"),
                R"({"EditError":"The speed limit must be a finite number greater than 0"})")
          << id << " " << limit;
    }
  }
  // 5e-324 is the smallest positive double and so the lowest limit accepted. The track moves
  // faster than that at every step, yet no point is reported: exceeding the limit is not enough to
  // make a candidate.
  EXPECT_EQ(h.ok("detect_spikes", R"({"trackId":"track_1","maxSpeedMs":5e-324})"), "[]");
}

}  // namespace
}  // namespace km
