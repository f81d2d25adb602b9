// Commands and replies that run out of memory: each gets its one error reply, and the process,
// the open tracks and their histories go on as they were.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "support/collected_runs.h"
#include "support/command_fixture.h"
#include "support/failing_allocations.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::CommandHarness;
using test::each_failing_allocation;

// Allocations of a track's size and of its replies' texts, not the test's own small ones.
constexpr std::size_t kLarge = 16 * 1024;

// Long enough that its reply is written on several threads.
constexpr std::size_t kLongTrack = 40000;

Track shifted(Track t, std::int64_t seconds) {
  for (auto& p : t.segments[0].points) p.time = p.time->plus_seconds(seconds);
  return t;
}

// The long track's points in `parts` segments of equal length.
Track in_segments(Track t, std::size_t parts) {
  std::vector<TrackPoint> points = std::move(t.segments[0].points);
  t.segments.assign(parts, TrackSegment{});
  const std::size_t per = points.size() / parts;
  for (std::size_t i = 0; i < points.size(); ++i) t.segments[std::min(i / per, parts - 1)].points.push_back(points[i]);
  return t;
}

struct ReplyCase {
  const char* name;
  const char* args;
  const char* shortage;  // the error text, or what the command could not do
};

// Whichever of its large allocations fails, on the calling thread or on a helper, a reply is the
// whole result or the command's one error, and nothing else changes.
TEST(MemoryShortage, AReplyThatFindsNoMemoryIsAnErrorAndTheTracksLiveOn) {
  const ReplyCase cases[] = {
      {"get_track_data", R"({"trackId":"track_1"})", R"({"EditError":"Not enough memory to send the track data."})"},
      {"preview_merge", R"({"primaryId":"track_1","secondaryId":"track_2"})",
       R"({"EditError":"Not enough memory to preview the merge."})"},
  };
  CommandHarness h;
  const Track a = test::long_track(kLongTrack);
  const Track b = shifted(test::long_track(kLongTrack), 600);
  h.open(a);
  h.open(b);
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = h.ok(c.name, c.args);
    std::size_t errors = 0;
    const std::size_t refused = each_failing_allocation(
        kLarge, [&] { return h.call(c.name, c.args); },
        [&](const CommandReply& r) {
          if (r.ok) {
            EXPECT_EQ(whole_json(r), whole);
          } else {
            EXPECT_EQ(r.json, c.shortage);
            ++errors;
          }
        });
    EXPECT_GT(refused, 0u);
    EXPECT_GT(errors, 0u);
    EXPECT_EQ(h.ok(c.name, c.args), whole);
  }
  auto s = h.state.lock();
  EXPECT_EQ(s->tracks.at("track_1").track, a);
  EXPECT_EQ(s->tracks.at("track_2").track, b);
}

// A streamed reply that runs short after handing some runs over ends with the error instead.
TEST(MemoryShortage, AStreamedReplyThatFindsNoMemoryEndsWithTheError) {
  CommandHarness h;
  h.open(test::long_track(kLongTrack));
  const std::string whole = h.ok("get_track_data", R"({"trackId":"track_1"})");
  const std::size_t refused = each_failing_allocation(
      kLarge,
      [&] {
        auto runs = std::make_shared<test::CollectedRuns>();
        return std::make_pair(h.call("get_track_data", R"({"trackId":"track_1"})", runs), runs);
      },
      [&](const auto& attempt) {
        const auto& [r, runs] = attempt;
        if (r.ok) EXPECT_EQ(runs->joined(), whole);
        else EXPECT_EQ(r.json, R"({"EditError":"Not enough memory to send the track data."})");
      });
  EXPECT_GT(refused, 0u);
}

// A reply function that cannot take the reply (its copy of the text finds no memory) is handed
// the error instead, so that the caller is answered once and never waits for ever.
TEST(MemoryShortage, AReplyThatCannotBeHandedOverBecomesTheErrorReply) {
  CommandHarness h;
  h.open(test::long_track(100));
  std::atomic<int> calls{0};
  std::promise<CommandReply> taken;
  ASSERT_TRUE(h.dispatcher().dispatch_command(
      CommandRequest{"get_track_data", R"({"trackId":"track_1"})", [&](CommandReply r) {
                       if (calls++ == 0) throw std::bad_alloc();
                       taken.set_value(std::move(r));
                     }}));
  auto answer = taken.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "never answered";
  const CommandReply r = answer.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json, R"({"EditError":"Not enough memory to send the track data."})");
  EXPECT_EQ(calls.load(), 2);
}

// The open tracks with their histories and the pending split and merge, as a command leaves them.
struct StateSnapshot {
  std::map<std::string, std::pair<Track, std::vector<TrackEdit>>> tracks;
  std::vector<std::size_t> cursors;
  std::optional<std::string> pending_split, pending_merge;
  friend bool operator==(const StateSnapshot&, const StateSnapshot&) = default;
};

StateSnapshot snapshot(CommandHarness& h) {
  StateSnapshot out;
  auto s = h.state.lock();
  for (const auto& [id, doc] : s->tracks) out.tracks[id] = {doc.track, doc.history.entries()};
  for (const auto& [id, entry] : out.tracks) out.cursors.push_back(s->tracks.at(id).history.cursor());
  if (s->pending_split) out.pending_split = s->pending_split->part1_id + s->pending_split->part2_id;
  if (s->pending_merge) out.pending_merge = s->pending_merge->merged_id;
  return out;
}

// Every edit, split, merge and their undos, each from the state the one before left: as long as
// one of its large allocations fails, the command replies its error and the state stays as it
// was; once none fails, it completes.
TEST(MemoryShortage, AnEditThatFindsNoMemoryLeavesTheTracksAndHistoriesAsTheyWere) {
  const ReplyCase steps[] = {
      {"trim_track", R"({"trackId":"track_1","cutIndex":1500,"fromStart":true})", "trim the track"},
      {"crop_track", R"({"trackId":"track_1","startIndex":300,"endIndex":1800})", "crop the track"},
      {"remove_points", R"({"trackId":"track_1","indices":[0,5,10]})", "remove the points"},
      {"undo_edit", R"({"trackId":"track_1"})", "undo the edit"},
      {"undo_edit", R"({"trackId":"track_1"})", "undo the edit"},
      {"redo_edit", R"({"trackId":"track_1"})", "redo the edit"},
      {"split_track", R"({"trackId":"track_2","splitIndex":1500})", "split the track"},
      {"undo_split", R"({"part1Id":"track_3","part2Id":"track_4"})", "undo the split"},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Sequential"})", "merge the tracks"},
      {"undo_merge", "{}", "undo the merge"},
  };
  CommandHarness h;
  h.open(in_segments(test::long_track(4000), 4));
  h.open(in_segments(shifted(test::long_track(4000), 100000), 4));
  for (const ReplyCase& c : steps) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    const StateSnapshot before = snapshot(h);
    const std::string shortage = std::string(R"({"EditError":"Not enough memory to )") + c.shortage + R"(."})";
    for (std::size_t n = 1;; ++n) {
      CommandReply r;
      bool refused = false;
      {
        test::FailingAllocations failing(n, kLarge);
        r = h.call(c.name, c.args);
        refused = failing.refused();
      }
      if (r.ok) break;
      EXPECT_EQ(r.json, shortage) << "allocation " << n;
      EXPECT_TRUE(snapshot(h) == before) << "allocation " << n;
      if (!refused) break;
    }
    EXPECT_FALSE(snapshot(h) == before);
  }
}

}  // namespace
}  // namespace km
