/*
 * Checks the commands that split a track, merge two, preview a merge and undo either, sending JSON
 * requests through a fresh harness per test and comparing the replies and the open tracks. Ids
 * count up from track_1 in the order tracks are opened or made, so the literal ids in the requests
 * hold only while the calls before them keep their places. A split or merge takes its source
 * tracks out of the open set and keeps them in a pending record, one for splits and one for
 * merges, from which the undo puts them back.
 */
#include <gtest/gtest.h>

#include "support/command_fixture.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::CommandHarness;
using test::member_json;

// Points lie one second apart, so n points span n - 1 seconds. `start_offset` shifts the whole
// track by seconds and so sets how far two tracks overlap: 10 points at offset 0 cover seconds 0
// to 9, at offset 2 seconds 2 to 11.
Track timed_track(int points, std::int64_t start_offset = 0, const char* name = "Ride") {
  const TimeValue t0 = test::utc(2024, 5, 1, 6).plus_seconds(start_offset).value();
  TrackSegment s;
  for (int i = 0; i < points; ++i) s.points.push_back(test::point(47 + i * 1e-4, 8, t0.plus_seconds(i)));
  Track t = test::track({s});
  t.metadata.name = name;
  return t;
}

std::string id_of(const std::string& summary) { return member_json(summary, "id"); }

// Takes the state lock itself, so call it with the lock released. The sort is by text, which would
// put track_10 before track_2: the last element is the newest id only while the numbers stay below
// ten.
std::vector<std::string> open_ids(CommandHarness& h) {
  std::vector<std::string> ids;
  auto s = h.state.lock();
  for (const auto& [id, doc] : s->tracks) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(SplitTrack, ReplacesTheTrackWithTwoPartsUnderConsecutiveIds) {
  CommandHarness h;
  h.open(timed_track(1));
  h.open(timed_track(1));
  h.open(timed_track(6));  // track_3; next_id is 4
  // The split index names the last point of the first part: index 4 of 6 points puts points 0 to 4
  // in part1 and leaves point 5 for part2.
  const std::string split = h.ok("split_track", R"({"trackId":"track_3","splitIndex":4})");
  EXPECT_EQ(id_of(member_json(split, "part1")), "\"track_4\"");
  EXPECT_EQ(id_of(member_json(split, "part2")), "\"track_5\"");
  EXPECT_EQ(member_json(member_json(split, "part1"), "point_count"), "5");
  EXPECT_EQ(member_json(member_json(split, "part2"), "point_count"), "1");
  EXPECT_EQ(member_json(split, "original_id"), "\"track_3\"");
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_1", "track_2", "track_4", "track_5"}));
  // A part starts with an empty history; the edits of the original stay with the pending record.
  EXPECT_EQ(h.err("undo_edit", R"({"trackId":"track_4"})"), R"({"EditError":"Nothing to undo"})");

  const std::string undone = h.ok("undo_split", R"({"part1Id":"track_4","part2Id":"track_5"})");
  EXPECT_EQ(id_of(member_json(undone, "summary")), "\"track_3\"");
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_1", "track_2", "track_3"}));
  // The first undo used up the pending record, so the same request now finds none.
  EXPECT_EQ(h.err("undo_split", R"({"part1Id":"track_4","part2Id":"track_5"})"),
            R"({"EditError":"No pending split operation to undo"})");
  // Ids 4 and 5 went to the parts and are not handed out again after the undo, so the next track
  // is track_6.
  h.open(timed_track(1));
  EXPECT_EQ(open_ids(h).back(), "track_6");
}

TEST(SplitTrack, FailuresChangeNothingAndUseNoId) {
  CommandHarness h;
  h.open(timed_track(4));
  h.open(timed_track(1));
  // Index 3 of 4 points would leave the second part empty; 2 is the highest index that splits this
  // track.
  EXPECT_EQ(h.err("split_track", R"({"trackId":"track_1","splitIndex":3})"),
            R"({"EditError":"Split index 3 is too large for track with 4 points"})");
  // This is the largest 64-bit value. Adding one wraps it to 0, so a range check written as index
  // + 1 < size would let it through.
  EXPECT_EQ(h.err("split_track", R"({"trackId":"track_1","splitIndex":18446744073709551615})"),
            R"({"EditError":"Split index 18446744073709551615 is too large for track with 4 points"})");
  EXPECT_EQ(h.err("split_track", R"({"trackId":"track_2","splitIndex":0})"),
            R"({"EditError":"Cannot split a track with 1 or fewer points"})");
  EXPECT_EQ(h.err("split_track", R"({"trackId":"track_7","splitIndex":0})"), R"({"TrackNotFound":"track_7"})");
  auto s = h.state.lock();
  // The two opened tracks took ids 1 and 2; a failed split that had drawn ids first would show
  // here as a higher counter.
  EXPECT_EQ(s->next_id, 3u);
  EXPECT_FALSE(s->pending_split);
  EXPECT_EQ(s->tracks.at("track_1").track, timed_track(4));
}

TEST(UndoSplit, RestoresTheHistoryAndAcceptsSwappedOrClosedParts) {
  CommandHarness h;
  h.open(timed_track(10));
  // Trimming at index 1 drops one point of ten. The later count of 9 therefore shows that the undo
  // brings back the track as edited, not as first opened.
  h.ok("trim_track", R"({"trackId":"track_1","cutIndex":1,"fromStart":true})");
  h.ok("shift_timestamps", R"({"trackId":"track_1","offsetSeconds":5})");
  h.ok("split_track", R"({"trackId":"track_1","splitIndex":3})");  // track_2, track_3
  h.ok("close_file", R"({"trackId":"track_3"})");
  // The parts are named in reverse and track_3 is already closed. The undo must still match the
  // pair, remove track_2, which is open, and put track_1 back.
  const std::string undone = h.ok("undo_split", R"({"part1Id":"track_3","part2Id":"track_2"})");
  EXPECT_EQ(member_json(undone, "undo_redo"),
            R"j({"can_undo":true,"can_redo":false,"undo_description":"Shift timestamps (5s)","redo_description":null})j");
  EXPECT_EQ(member_json(member_json(undone, "summary"), "point_count"), "9");
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_1"}));
  // Stepping back once more shows that both edits survived the split: the shift moves to the redo
  // side and the trim becomes the next edit to undo.
  const std::string reverted = h.ok("undo_edit", R"({"trackId":"track_1"})");
  EXPECT_EQ(member_json(reverted, "undo_redo"),
            R"j({"can_undo":true,"can_redo":true,"undo_description":"Trim start (1 points)","redo_description":"Shift timestamps (5s)"})j");
}

TEST(UndoSplit, OnlyTheLastSplitCanBeUndone) {
  CommandHarness h;
  h.open(timed_track(6));
  h.open(timed_track(6));
  h.ok("split_track", R"({"trackId":"track_1","splitIndex":2})");  // track_3, track_4
  h.ok("split_track", R"({"trackId":"track_2","splitIndex":2})");  // track_5, track_6
  // The second split replaced the pending record of the first, so the ids of the first pair no
  // longer match.
  EXPECT_EQ(h.err("undo_split", R"({"part1Id":"track_3","part2Id":"track_4"})"),
            R"({"EditError":"Split undo IDs do not match pending split"})");
  // Since swapped ids are accepted, one id given twice must not count as a match for both parts.
  // Neither refusal clears the record, or the valid undo below would fail.
  EXPECT_EQ(h.err("undo_split", R"({"part1Id":"track_5","part2Id":"track_5"})"),
            R"({"EditError":"Split undo IDs do not match pending split"})");
  h.ok("undo_split", R"({"part1Id":"track_5","part2Id":"track_6"})");
  // track_1 is gone for good; its parts stay as ordinary tracks.
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_2", "track_3", "track_4"}));
}

TEST(MergeTracks, MergesByTheGivenTypeAndUndoRestoresBothWithHistories) {
  CommandHarness h;
  h.open(timed_track(10, 0, "A"));
  h.open(timed_track(10, 2, "B"));  // overlapping by 80 %: still sequential for the analysis
  // Gives track_2 an entry of history, which the undone merge has to bring back along with the
  // track.
  h.ok("trim_track", R"({"trackId":"track_2","cutIndex":0,"fromStart":true})");
  const std::string merged =
      h.ok("merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Sequential"})");
  EXPECT_EQ(id_of(member_json(merged, "merged")), "\"track_3\"");
  EXPECT_EQ(member_json(merged, "primary_id"), "\"track_1\"");
  EXPECT_EQ(member_json(merged, "secondary_id"), "\"track_2\"");
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_3"}));
  EXPECT_EQ(h.err("undo_edit", R"({"trackId":"track_3"})"), R"({"EditError":"Nothing to undo"})");

  rapidjson::Document both = test::parse_json(h.ok("undo_merge"));
  // Stops the test here if the size is wrong, since the lines below index into the array. The
  // primary comes first, then the secondary.
  ASSERT_EQ(both.Size(), 2u);
  EXPECT_STREQ(both[0]["id"].GetString(), "track_1");
  EXPECT_STREQ(both[1]["id"].GetString(), "track_2");
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_1", "track_2"}));
  EXPECT_NE(h.ok("get_undo_redo_state", R"({"trackId":"track_2"})").find("\"can_undo\":true"), std::string::npos);
  EXPECT_EQ(h.err("undo_merge"), R"({"EditError":"No pending merge operation to undo"})");
}

// The reply shared by merge_tracks and preview_merge when both ids are equal.
constexpr const char* kWithItself = R"({"EditError":"Cannot merge a track with itself"})";

TEST(MergeTracks, FailuresLeaveEverythingOpen) {
  CommandHarness h;
  h.open(timed_track(5));
  Track untimed = test::track({test::segment({test::point(1, 1), test::point(1, 2)})});
  h.open(untimed);
  struct Case {
    const char* args;
    const char* reply;
  };
  // The cases pin the order of the checks: equal ids are refused before any lookup, so track_9
  // twice is not reported as missing; then the primary is looked up, then the secondary, and the
  // timestamps are looked at last. With both tracks missing, the reply names the primary, track_8.
  const std::vector<Case> cases = {
      {R"({"primaryId":"track_1","secondaryId":"track_1","mergeType":"Sequential"})", kWithItself},
      {R"({"primaryId":"track_1","secondaryId":"track_1","mergeType":"Overlay"})", kWithItself},
      {R"({"primaryId":"track_9","secondaryId":"track_9","mergeType":"Overlay"})", kWithItself},
      {R"({"primaryId":"track_8","secondaryId":"track_9","mergeType":"Sequential"})", R"({"TrackNotFound":"track_8"})"},
      {R"({"primaryId":"track_1","secondaryId":"track_9","mergeType":"Overlay"})", R"({"TrackNotFound":"track_9"})"},
      {R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Sequential"})",
       R"({"EditError":"Track B has no timestamps -- cannot merge sequentially"})"},
      {R"({"primaryId":"track_2","secondaryId":"track_1","mergeType":"Overlay"})",
       R"({"EditError":"Primary track has no timestamps -- cannot overlay merge"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(h.err("merge_tracks", c.args), c.reply) << c.args;
  auto s = h.state.lock();
  EXPECT_EQ(s->next_id, 3u);
  EXPECT_EQ(s->tracks.size(), 2u);
  EXPECT_FALSE(s->pending_merge);
}

TEST(MergeTracks, SplitAndMergeSlotsAreIndependent) {
  CommandHarness h;
  h.open(timed_track(6, 0));
  h.open(timed_track(6, 1000));
  h.open(timed_track(6, 2000));
  h.ok("split_track", R"({"trackId":"track_1","splitIndex":2})");  // track_4, track_5
  h.ok("merge_tracks", R"({"primaryId":"track_2","secondaryId":"track_3","mergeType":"Sequential"})");  // track_6
  // Closing the merged track must leave its pending record alone, as the undo restores the sources
  // from that record and not from track_6.
  h.ok("close_file", R"({"trackId":"track_6"})");
  EXPECT_EQ(h.ok("undo_merge").size() > 2, true);  // restores both although the merge was closed
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_2", "track_3", "track_4", "track_5"}));
  // The merge and its undo came after the split, yet the split can still be undone: neither
  // touched its record.
  h.ok("undo_split", R"({"part1Id":"track_4","part2Id":"track_5"})");
  EXPECT_EQ(open_ids(h), (std::vector<std::string>{"track_1", "track_2", "track_3"}));
  EXPECT_EQ(h.err("undo_merge"), R"({"EditError":"No pending merge operation to undo"})");
}

TEST(PreviewMerge, ShowsTheChosenMergeAndChangesNothing) {
  CommandHarness h;
  Track a = timed_track(100, 0, "A");
  Track b = timed_track(100, 5, "B");  // 94 of 99 s shared: overlay
  for (auto& p : b.segments[0].points) p.heart_rate = 120;
  h.open(a);
  h.open(b);
  const std::string preview = h.ok("preview_merge", R"({"primaryId":"track_1","secondaryId":"track_2"})");
  EXPECT_EQ(member_json(preview, "merge_type"), "\"Overlay\"");
  // Track A covers seconds 0 to 99 and track B 5 to 104, so they share 5 to 99. Comparing the
  // doubles exactly also requires the reply to carry enough digits to read back the same value.
  EXPECT_EQ(test::parse_json(member_json(preview, "overlap_ratio")).GetDouble(), 94.0 / 99.0);
  EXPECT_EQ(member_json(preview, "primary_channels"), "[]");
  EXPECT_EQ(member_json(preview, "secondary_channels"), "[\"heart_rate\"]");
  EXPECT_EQ(member_json(preview, "merged_channels"), "[\"heart_rate\"]");
  // An overlay keeps the 100 points of the primary and adds the heart rate to them; a sequential
  // merge of the same tracks gives 200, as seen further down.
  EXPECT_EQ(test::parse_json(member_json(preview, "merged_points")).Size(), 100u);
  EXPECT_EQ(test::parse_json(member_json(preview, "secondary_points")).Size(), 100u);
  {
    // The block releases the lock before the next command, which needs the state too.
    auto s = h.state.lock();
    EXPECT_EQ(s->next_id, 3u);
    EXPECT_FALSE(s->pending_merge);
    EXPECT_EQ(s->tracks.size(), 2u);
  }
  // The given type wins over the analysis.
  const std::string merged =
      h.ok("merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Sequential"})");
  EXPECT_EQ(member_json(member_json(merged, "merged"), "point_count"), "200");
  EXPECT_EQ(id_of(member_json(merged, "merged")), "\"track_3\"");

  h.open(test::track({test::segment({test::point(0, 0)})}));
  EXPECT_EQ(h.err("preview_merge", R"({"primaryId":"track_4","secondaryId":"track_3"})"),
            R"({"EditError":"Track A has no timestamps -- cannot analyze overlap"})");
  // The merge above consumed track_1 and track_2, so only track_3 and the untimed track_4 are left
  // to name.
  EXPECT_EQ(h.err("preview_merge", R"({"primaryId":"track_1","secondaryId":"track_3"})"), R"({"TrackNotFound":"track_1"})");
  EXPECT_EQ(h.err("preview_merge", R"({"primaryId":"track_3","secondaryId":"track_3"})"), kWithItself);
  auto s = h.state.lock();
  EXPECT_EQ(s->tracks.size(), 2u);
}

}  // namespace
}  // namespace km
