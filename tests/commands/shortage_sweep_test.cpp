// Every command with its allocations failing in turn, from the first on: the process lives, each
// request gets its one reply, and the reply tells the truth about the state it leaves: the whole
// result with the change made, or the command's shortage error with nothing changed (the open
// tracks, their histories, the pending split and merge, the id counter, the files).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/catalog.h"
#include "support/command_fixture.h"
#include "support/failing_allocations.h"
#include "support/temp_folder.h"
#include "support/track_builders.h"
#include "support/test_paths.h"

namespace km {
namespace {

using test::CommandHarness;
using test::TempFolder;

Track shifted(Track t, std::int64_t seconds) {
  for (auto& s : t.segments)
    for (auto& p : s.points) p.time = p.time->plus_seconds(seconds);
  return t;
}

Track named(Track t, std::string name) {
  t.metadata.name = std::move(name);
  return t;
}

// What a command may change, as it stands.
struct Snapshot {
  std::map<std::string, std::pair<Track, std::vector<TrackEdit>>> tracks;
  std::map<std::string, std::size_t> cursors;
  std::optional<std::pair<std::string, Track>> pending_split;
  std::optional<std::pair<std::string, Track>> pending_merge;
  std::uint64_t next_id = 0;
  bool launch_claimed = false;
  std::map<std::string, std::string> files;  // the folders' files by name
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

std::map<std::string, std::string> files_in(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The open tracks, pending records and files of a fixture that every command can act on.
class Sweep {
 public:
  Sweep() : h_(with_claim_flag(claimed_)) {
    out_.write("export.gpx", "the user's own file");
    legacy_.write("settings.json", R"({"language":"de"})");
    h_.shell.picked = legacy_.path();
    h_.shell.app_data = app_.path();
    // A store registry of each attempt's own, so that no store an attempt loaded outlives it.
    h_.shell.store_hook = [this](const std::string& name) { return registry_->open(name); };

    const Track a = named(test::long_track(40), "A name longer than any short string buffer");
    h_.open(a);                                          // track_1, with an edit done and one undone
    h_.open(shifted(a, 100000));                         // track_2, after track_1
    h_.open(shifted(a, 200000));                         // track_3, split into track_4 and track_5
    h_.open(shifted(a, 300000));                         // track_6 and
    h_.open(shifted(a, 400000));                         // track_7, merged into track_8
    for (const auto& [name, args] : std::vector<std::pair<const char*, const char*>>{
             {"trim_track", R"({"trackId":"track_1","cutIndex":2,"fromStart":true})"},
             {"crop_track", R"({"trackId":"track_1","startIndex":5,"endIndex":8})"},
             {"undo_edit", R"({"trackId":"track_1"})"},
             {"split_track", R"({"trackId":"track_3","splitIndex":20})"},
             {"merge_tracks", R"({"primaryId":"track_6","secondaryId":"track_7","mergeType":"Sequential"})"},
         })
      h_.ok(name, args);
    fixture_ = *h_.state.lock();
  }

  std::string out_path() const { return out_.file("export.gpx"); }
  std::string ride_path() const { return km::test::source_path("tests/fixtures/commands/ride.gpx"); }

  // Sweeps the command over its allocations, failing the n-th (and, with `all_after`, every one
  // after it) for n = 1, 1 + stride, ... until an attempt meets no refusal. The number of attempts
  // that met one.
  std::size_t run(const std::string& name, const std::string& args, bool all_after, std::size_t stride) {
    const std::string_view shortage = shortage_json(*find_command(name));
    reset();
    const Snapshot before = snapshot();
    const CommandReply plain = h_.call(name, args);
    const std::string whole = whole_json(plain);
    const Snapshot done = snapshot();
    std::size_t refused_runs = 0;
    for (std::size_t n = 1;; n += stride) {
      reset();
      auto taken = std::make_shared<std::promise<CommandReply>>();
      auto answer = taken->get_future();
      auto calls = std::make_shared<std::atomic<int>>(0);
      CommandRequest request{name, args, [taken, calls](CommandReply r) {
                               if (calls->fetch_add(1) == 0) taken->set_value(std::move(r));
                             }};
      bool refused = false;
      {
        test::FailingAllocations failing(n, 0, all_after);
        EXPECT_TRUE(h_.dispatcher().dispatch_command(std::move(request)));
        answer.wait();
        refused = failing.refused();
      }
      const CommandReply reply = answer.get();
      const std::string text = whole_json(reply);
      EXPECT_EQ(calls->load(), 1) << name << " at allocation " << n;
      if (reply.ok == plain.ok && text == whole) {
        EXPECT_TRUE(snapshot() == done) << name << " replied its result at allocation " << n << " but left another state";
      } else {
        // The dispatcher's error, or one in which the command's own layers say what ran short.
        EXPECT_FALSE(reply.ok) << name << " at allocation " << n;
        EXPECT_TRUE(text == shortage || text.find("memory") != std::string::npos) << name << " at allocation " << n << ": " << text;
        EXPECT_TRUE(snapshot() == before) << name << " replied " << text << " at allocation " << n
                                          << " but changed the state";
      }
      if (!refused) break;
      ++refused_runs;
    }
    return refused_runs;
  }

 private:
  static DispatcherOptions with_claim_flag(std::atomic<bool>& flag) {
    DispatcherOptions options;
    options.analytics_launch_claimed = &flag;
    return options;
  }

  void reset() {
    *h_.state.lock() = fixture_;
    claimed_ = false;
    for (auto& [file, content] : files_in(out_.path())) std::filesystem::remove(out_.file(file));
    for (auto& [file, content] : files_in(app_.path())) std::filesystem::remove(app_.file(file));
    out_.write("export.gpx", "the user's own file");
    registry_ = std::make_unique<StoreRegistry>(app_.path());
  }

  Snapshot snapshot() {
    Snapshot out;
    {
      auto s = h_.state.lock();
      for (const auto& [id, doc] : s->tracks) {
        out.tracks[id] = {doc.track, doc.history.entries()};
        out.cursors[id] = doc.history.cursor();
      }
      if (s->pending_split) out.pending_split.emplace(s->pending_split->part1_id + s->pending_split->part2_id, s->pending_split->original.track);
      if (s->pending_merge) out.pending_merge.emplace(s->pending_merge->merged_id, s->pending_merge->primary.track);
      out.next_id = s->next_id;
    }
    out.launch_claimed = claimed_;
    for (auto& [file, content] : files_in(out_.path())) out.files["out/" + file] = content;
    for (auto& [file, content] : files_in(app_.path())) out.files["app/" + file] = content;
    // What the stores hold in memory, as a later save would write it.
    if (registry_) {
      auto store = registry_->open("settings.json");
      if (store) out.files["store/settings.json"] = (*store)->to_json();
    }
    return out;
  }

  TempFolder out_, legacy_, app_;
  std::atomic<bool> claimed_{false};
  CommandHarness h_;
  AppStateData fixture_;
  std::unique_ptr<StoreRegistry> registry_ = std::make_unique<StoreRegistry>(app_.path());
};

struct Request {
  const char* name;
  std::string args;
};

std::vector<Request> every_command(const Sweep& sweep) {
  const std::string track_1 = R"({"trackId":"track_1"})";
  return {
      {"claim_analytics_launch", "{}"},
      {"self_updates_enabled", "{}"},
      {"migrate_direct_data", "{}"},
      {"import_file", R"({"path":")" + sweep.ride_path() + "\"}"},
      {"export_file", R"({"trackId":"track_1","outputPath":")" + sweep.out_path() + "\"}"},
      {"list_files", "{}"},
      {"close_file", track_1},
      {"get_track_data", track_1},
      {"trim_track", R"({"trackId":"track_1","cutIndex":3,"fromStart":false})"},
      {"crop_track", R"({"trackId":"track_1","startIndex":4,"endIndex":9})"},
      {"split_track", R"({"trackId":"track_2","splitIndex":10})"},
      {"detect_spikes", R"({"trackId":"track_1","maxSpeedMs":0.5})"},
      {"remove_points", R"({"trackId":"track_1","indices":[0,7,30,31]})"},
      {"update_metadata", R"({"trackId":"track_1","field":"name","value":"Another name longer than a short buffer"})"},
      {"shift_timestamps", R"({"trackId":"track_1","offsetSeconds":-30})"},
      {"undo_edit", track_1},
      {"redo_edit", track_1},
      {"get_undo_redo_state", track_1},
      {"undo_split", R"({"part1Id":"track_4","part2Id":"track_5"})"},
      {"preview_merge", R"({"primaryId":"track_1","secondaryId":"track_2"})"},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Sequential"})"},
      {"undo_merge", "{}"},
  };
}

// Each allocation failing alone: a shortage that passes.
TEST(ShortageSweep, EveryCommandAtEveryAllocationRepliesOnceAndTruly) {
  Sweep sweep;
  const std::vector<Request> requests = every_command(sweep);
  ASSERT_EQ(requests.size(), 22u);
  for (const Request& r : requests) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(find_command(r.name), nullptr);
    EXPECT_GT(sweep.run(r.name, r.args, false, 1), 0u);
    if (testing::Test::HasFailure()) return;  // one command's faults, not thousands of lines
  }
}

// Every allocation from the n-th on failing: a shortage that lasts until the reply is out. The
// reply is made before the change, or the change is taken back by moves alone. (An edit of the
// points is taken back by its undo, which needs memory of its own, and is swept above.)
TEST(ShortageSweep, ALastingShortageLeavesEveryChangeUndoneOrAnsweredWhole) {
  const std::set<std::string> undone_with_memory = {"trim_track", "crop_track", "remove_points", "undo_edit",
                                                    "redo_edit"};
  Sweep sweep;
  for (const Request& r : every_command(sweep)) {
    if (undone_with_memory.count(r.name)) continue;
    SCOPED_TRACE(r.name);
    EXPECT_GT(sweep.run(r.name, r.args, true, 1), 0u);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace km
