/*
 * Drives the command dispatcher through CommandHarness, and in one test directly, to pin down how
 * a named request is taken, run and answered. It covers name matching, argument refusals, the
 * thread that answers, and what follows when a command or its reply function throws. Tests that
 * need a certain interleaving park a command inside a hook until a flag is released, and check
 * that others are still answered. The mutex, condition variable and flag are declared ahead of the
 * harness so that they outlive the threads using them.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/command_fixture.h"
#include "support/track_builders.h"
#include "support/test_paths.h"

namespace km {
namespace {

using test::CommandHarness;

// The size is spelled out, so a name too many fails to compile, while a name too few would leave a
// null pointer at the end for the loop below to pass on.
constexpr std::array<const char*, 22> kNames = {
    "claim_analytics_launch", "self_updates_enabled", "migrate_direct_data", "import_file", "export_file",
    "list_files", "close_file", "get_track_data", "trim_track", "crop_track", "split_track", "detect_spikes",
    "remove_points", "update_metadata", "shift_timestamps", "undo_edit", "redo_edit", "get_undo_redo_state",
    "undo_split", "preview_merge", "merge_tracks", "undo_merge"};

// Each call builds an equal track, so a test can open one and later compare the stored track with
// a fresh one to show that nothing changed.
Track small_track() {
  const TimeValue t0 = test::utc(2024, 5, 1, 6);
  return test::track({test::segment({test::point(47, 8, t0), test::point(47.001, 8, t0.plus_seconds(10)),
                                     test::point(47.002, 8, t0.plus_seconds(20))})});
}

TEST(Dispatcher, TakesExactlyTheTwentyTwoNames) {
  for (const char* name : kNames) EXPECT_TRUE(CommandDispatcher::is_command(name)) << name;
  CommandHarness h;
  for (const char* name : {"Import_file", "import_file ", " import_file", "import", "IMPORT_FILE", "import_files", "",
                           "plugin:dialog|open", "list_files\n", "undo_merg"}) {
    EXPECT_FALSE(CommandDispatcher::is_command(name)) << name;
    EXPECT_EQ(h.call(name).json, test::kNotTaken) << name;
  }
  EXPECT_EQ(not_found_text("Import_file"), "Command Import_file not found");
}

TEST(Dispatcher, ClaimAnalyticsLaunchIsTrueOnceAndAnsweredOnTheCallingThread) {
  CommandHarness h;
  std::thread::id replied_on;
  // The reply must run before dispatch_command returns: replied_on is read right after it with no
  // synchronisation.
  ASSERT_TRUE(h.dispatcher().dispatch_command(CommandRequest{"claim_analytics_launch", "", [&](CommandReply r) {
                                                       replied_on = std::this_thread::get_id();
                                                       EXPECT_TRUE(r.ok);
                                                       EXPECT_EQ(r.json, "true");
                                                     }}));
  EXPECT_EQ(replied_on, std::this_thread::get_id());
  EXPECT_EQ(h.ok("claim_analytics_launch"), "false");
  EXPECT_EQ(h.ok("claim_analytics_launch", "{\"ignored\":1}"), "false");
  EXPECT_EQ(h.ok("self_updates_enabled"), "true");
  EXPECT_EQ(h.ok("self_updates_enabled"), "true");
}

TEST(Dispatcher, ConcurrentClaimsGiveExactlyOneTrue) {
  CommandHarness h;
  std::atomic<int> trues{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      if (h.ok("claim_analytics_launch") == "true") ++trues;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(trues.load(), 1);
}

TEST(Dispatcher, TaskCommandsRunOffTheCallingThread) {
  CommandHarness h;
  std::promise<std::thread::id> replied;
  ASSERT_TRUE(h.dispatcher().dispatch_command(
      CommandRequest{"list_files", "{}", [&](CommandReply) { replied.set_value(std::this_thread::get_id()); }}));
  EXPECT_NE(replied.get_future().get(), std::this_thread::get_id());
}

struct RefusalCase {
  const char* command;
  const char* args;
  const char* key;  // the key the refusal names
};

TEST(Dispatcher, RefusesBadArgumentsBeforeAnythingRuns) {
  // Integers are judged by how they are written as well as by value: 3.0 and 1e2 are whole
  // numbers, yet both are refused. 18446744073709551616 is 2^64, one past the unsigned 64-bit
  // range, and 9223372036854775808 is 2^63, one past the signed one. Where several keys are bad,
  // the row fixes which one is named: the trim_track row without trackId also has a bad cutIndex
  // and fromStart, but trackId is reported.
  const std::vector<RefusalCase> cases = {
      {"import_file", "{}", "path"},
      {"import_file", R"({"path":null})", "path"},
      {"export_file", R"({"trackId":"track_1"})", "outputPath"},
      {"close_file", R"({"trackId":1})", "trackId"},
      {"get_track_data", "[]", "trackId"},
      {"trim_track", R"({"trackId":"track_1","cutIndex":3.0,"fromStart":true})", "cutIndex"},
      {"trim_track", R"({"trackId":"track_1","cutIndex":-1,"fromStart":true})", "cutIndex"},
      {"trim_track", R"({"trackId":"track_1","cutIndex":1,"fromStart":"yes"})", "fromStart"},
      {"trim_track", R"({"cutIndex":1.5,"fromStart":1})", "trackId"},
      {"crop_track", R"({"trackId":"track_1","startIndex":1e2,"endIndex":5})", "startIndex"},
      {"crop_track", R"({"trackId":"track_1","startIndex":5,"endIndex":18446744073709551616})", "endIndex"},
      {"split_track", R"({"trackId":"track_1"})", "splitIndex"},
      {"detect_spikes", R"({"trackId":"track_1","maxSpeedMs":"30"})", "maxSpeedMs"},
      {"remove_points", R"({"trackId":"track_1","indices":[1,2.5]})", "indices"},
      {"update_metadata", R"({"trackId":"track_1","field":"name","value":5})", "value"},
      {"update_metadata", R"({"trackId":"track_1","value":"x"})", "field"},
      {"shift_timestamps", R"({"trackId":"track_1","offsetSeconds":1.5})", "offsetSeconds"},
      {"shift_timestamps", R"({"trackId":"track_1","offsetSeconds":9223372036854775808})", "offsetSeconds"},
      {"undo_edit", "{}", "trackId"},
      {"redo_edit", R"({"trackId":false})", "trackId"},
      {"get_undo_redo_state", "{}", "trackId"},
      {"undo_split", R"({"part1Id":"track_2"})", "part2Id"},
      {"preview_merge", R"({"primaryId":"track_1","secondaryId":["track_2"]})", "secondaryId"},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_1","mergeType":"overlay"})", "mergeType"},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_1"})", "mergeType"},
  };
  CommandHarness h;
  h.open(small_track());
  for (const auto& c : cases) {
    const std::string json = h.err(c.command, c.args);
    // A refusal is a bare JSON string, unlike a failure from the command itself, which is an
    // object keyed by its kind, such as {"EditError":...}.
    rapidjson::Document doc = test::parse_json(json);
    ASSERT_TRUE(doc.IsString()) << c.command << " " << c.args << " -> " << json;
    const std::string text = doc.GetString();
    EXPECT_NE(text.find(std::string("`") + c.key + "`"), std::string::npos) << c.command << ": " << text;
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
  }
  // Nothing ran: the one track is untouched and no id was used.
  auto s = h.state.lock();
  EXPECT_EQ(s->next_id, 2u);
  EXPECT_EQ(s->tracks.size(), 1u);
  EXPECT_EQ(s->tracks.at("track_1").track, small_track());
  EXPECT_FALSE(s->pending_merge);
}

TEST(Dispatcher, AFaultUnderTheLockRepliesOnceAndLeavesTheStateUsable) {
  DispatcherOptions options;
  // Throws for two commands only, so that list_files can later run with the same hook in place and
  // show that the lock was given back.
  options.on_state_locked = [](std::string_view name, std::string_view) {
    if (name == "split_track" || name == "import_file") throw std::runtime_error("boom");
  };
  CommandHarness h(options);
  const std::string id = h.open(small_track());

  // The exception text ends up in the reply under a kind that depends on the command: EditError
  // here, IoError for the import.
  EXPECT_EQ(h.err("split_track", R"({"trackId":"track_1","splitIndex":0})"),
            "{\"EditError\":\"Internal error in split_track: boom\"}");
  EXPECT_EQ(h.err("import_file", R"({"path":")" + km::test::source_path("tests/fixtures/commands/ride.gpx") + R"("})"),
            "{\"IoError\":\"Internal error in import_file: boom\"}");

  // The lock is free again and nothing changed.
  EXPECT_NE(h.ok("list_files").find("\"point_count\":3"), std::string::npos);
  auto s = h.state.lock();
  EXPECT_EQ(s->tracks.size(), 1u);
  EXPECT_FALSE(s->pending_split);
  EXPECT_EQ(s->tracks.at(id).track, small_track());
}

TEST(Dispatcher, AThrowingReplyFunctionDoesNotStopTheWorkers) {
  // With one worker, a thread lost to the escaping exception would leave the final list_files
  // without an answer.
  CommandHarness h(DispatcherOptions{1, 1, nullptr, {}, 1, {}});
  std::atomic<int> calls{0};
  for (int i = 0; i < 3; ++i) {
    h.dispatcher().dispatch_command(CommandRequest{"list_files", "{}", [&](CommandReply) {
                                             // The error reply that follows a throw lands here too
                                             // and throws again, which must not lead to a third
                                             // call: 3 requests times 2 calls is 6.
                                             ++calls;
                                             throw std::runtime_error("page gone");
                                           }});
  }
  // Also serves as a barrier: calls is read straight afterwards, which relies on the single worker
  // having finished the three earlier requests.
  EXPECT_EQ(h.ok("list_files"), "[]");
  // Each gets its one more call, with the error in place of the reply it could not take.
  EXPECT_EQ(calls.load(), 6);
}

TEST(Dispatcher, DestructionRunsEveryTakenRequestToItsReply) {
  // What the dispatcher and the replies refer to is declared outside the inner block, as replies
  // still run while d is being destroyed.
  AppState state;
  test::FakeShell shell;
  std::atomic<bool> claimed{false};
  std::atomic<int> replies{0};
  {
    CommandDispatcher d(state, shell, DispatcherOptions{2, 1, &claimed, {}, 1, {}});
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(d.dispatch_command(CommandRequest{"list_files", "", [&](CommandReply r) {
                                              EXPECT_TRUE(r.ok);
                                              ++replies;
                                            }}));
    ASSERT_TRUE(d.dispatch_command(CommandRequest{"migrate_direct_data", "", [&](CommandReply r) {
                                            EXPECT_EQ(r.json, "null");
                                            ++replies;
                                          }}));
  }
  EXPECT_EQ(replies.load(), 201);
}

// However many imports run and wait, the quick commands are answered: here every import thread
// is held inside an import, with more imports queued behind them.
TEST(Dispatcher, ImportsUnderWayNeverHoldUpTheQuickCommands) {
  constexpr int kThreads = 2;
  std::mutex m;
  std::condition_variable cv;
  int imports_begun = 0;
  bool release = false;
  DispatcherOptions options;
  // As many workers as import threads: if imports ran on the ordinary workers, two of them would
  // occupy both and list_files would wait.
  options.worker_threads = kThreads;
  options.import_threads = kThreads;
  options.on_task_begun = [&](std::string_view name, std::string_view) {
    if (name != "import_file") return;
    std::unique_lock lock(m);
    ++imports_begun;
    cv.notify_all();
    // Waiting gives m back, so the test thread can read imports_begun while the import stays
    // parked. The same cv serves both directions, and each side rechecks its own condition on
    // waking.
    cv.wait(lock, [&] { return release; });
  };
  std::atomic<int> imported{0};
  auto h = std::make_unique<CommandHarness>(options);
  // Two imports get parked and two stay queued behind them. The path need not exist, since a
  // failed import also counts as a reply.
  for (int i = 0; i < 2 * kThreads; ++i) {
    h->dispatcher().dispatch_command(CommandRequest{"import_file", R"({"path":"/nonexistent/ride.fit"})",
                                                   [&](CommandReply) { ++imported; }});
  }
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return imports_begun == kThreads; });
  }
  // Shared with the reply, so a list_files answered after the wait below gave up still has a live
  // promise to fill.
  auto listed = std::make_shared<std::promise<CommandReply>>();
  h->dispatcher().dispatch_command(CommandRequest{"list_files", "{}", [listed](CommandReply r) { listed->set_value(r); }});
  // A generous bound that only a held-up command reaches: the imports are released either way.
  const bool answered = listed->get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  {
    // The flag is set under m; otherwise a parked import could check it, miss the notification and
    // then sleep for good.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(answered) << "list_files waited for the imports";
  EXPECT_EQ(h->ok("list_files"), "[]");
  // Destroying the harness runs the queued imports to their replies, which makes the count of 4
  // final.
  h.reset();
  EXPECT_EQ(imported.load(), 2 * kThreads);
}

TEST(Dispatcher, AnOpenFolderDialogDoesNotHoldUpOtherCommands) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  CommandHarness h(DispatcherOptions{1, 1, nullptr, {}, 1, {}});
  h.shell.pick_hook = [&]() -> std::optional<std::string> {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return std::nullopt;
  };
  std::promise<CommandReply> migrated;
  h.dispatcher().dispatch_command(CommandRequest{"migrate_direct_data", "{}", [&](CommandReply r) { migrated.set_value(r); }});
  // The only worker is free while the dialog blocks its own executor.
  EXPECT_EQ(h.ok("list_files"), "[]");
  // Opening and reading a track both need the state, so they would stall if the waiting dialog
  // held its lock.
  h.open(small_track());
  EXPECT_NE(h.ok("get_track_data", R"({"trackId":"track_1"})"), "");
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  const CommandReply r = migrated.get_future().get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.json, "null");
}

}  // namespace
}  // namespace km
