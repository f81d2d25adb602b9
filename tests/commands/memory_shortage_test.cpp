// Commands and replies that run out of memory: each gets its one error reply, and the process,
// the open tracks and their histories go on as they were.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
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

struct ReplyCase {
  const char* name;
  const char* args;
  const char* shortage;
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

}  // namespace
}  // namespace km
