/*
 * Drives one dispatcher from several threads with random requests and checks the outcome against a
 * replay. A thread draws a request from the ids seen so far, waits for the reply, and adds the ids
 * that reply created, so later requests act on tracks other threads made. A hook logs the commands
 * as they take the state lock. Once the threads have joined, the log is run through a second
 * harness that starts empty, and the two final states are compared field by field.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "commands/records.h"
#include "support/command_fixture.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace km {
namespace {

using test::CommandHarness;
using test::member_json;

// Latitudes are built as text, "47." plus 1000 + i, so they rise steadily while the number keeps
// four digits: 47.1000, 47.1001 and so on. Times advance one second per point, and `two` pads the
// parts to two digits as the timestamp format demands.
std::string generated_gpx(int points, int start_hour) {
  std::string gpx = R"(<?xml version="1.0"?><gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>)";
  for (int i = 0; i < points; ++i) {
    const auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    const std::string time = "2024-05-01T" + two(start_hour) + ":" + two((i / 60) % 60) + ":" + two(i % 60) + "Z";
    gpx += "<trkpt lat=\"47." + std::to_string(1000 + i) + "\" lon=\"8.5\"><ele>" + std::to_string(400 + i % 7) +
           "</ele><time>" + time + "</time></trkpt>";
  }
  return gpx + "</trkseg></trk></gpx>";
}

// The ids the replies have named, for the next requests to pick from.
class KnownIds {
 public:
  // Ids are not taken out when a track is closed, split or merged, so requests also hit tracks
  // that are gone and exercise the not-found replies.
  void add(const std::string& id) {
    std::lock_guard lock(m_);
    ids_.push_back(id);
    created_.push_back(id);
  }
  std::string pick(std::mt19937& rng) {
    std::lock_guard lock(m_);
    // Until a reply has named an id the list is empty, and the modulo below would divide by zero.
    if (ids_.empty()) return "track_1";
    return ids_[rng() % ids_.size()];
  }
  std::vector<std::string> created() {
    std::lock_guard lock(m_);
    return created_;
  }
  // Both parts are stored under one lock, so an undo_split never gets halves of two different
  // splits.
  void set_split(std::string a, std::string b) {
    std::lock_guard lock(m_);
    split_ = {std::move(a), std::move(b)};
  }
  std::pair<std::string, std::string> split() {
    std::lock_guard lock(m_);
    return split_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> ids_;
  std::vector<std::string> created_;
  std::pair<std::string, std::string> split_{"track_1", "track_2"};
};

// Strips the outer quotes and undoes no escapes. The length test matters for an empty string,
// where substr(1) would throw.
std::string unquote(const std::string& json) { return json.size() >= 2 ? json.substr(1, json.size() - 2) : json; }

// The request a worker sends next, chosen by `rng`.
std::pair<std::string, std::string> next_request(std::mt19937& rng, KnownIds& ids, const std::vector<std::string>& files,
                                                 const std::string& out_dir) {
  // The order in which operands of a string + are evaluated is not fixed by the language, so a
  // seed alone does not fix the text of a request.
  const auto id = [&] { return "\"" + ids.pick(rng) + "\""; };
  // Many ranges overshoot on purpose of the input sizes: a split index of 29 is too large for the
  // 30-point file, whose highest valid one is 28. Failing commands thus mix with succeeding ones.
  const auto n = [&](int below) { return std::to_string(rng() % below); };
  switch (rng() % 20) {
    case 0:
    case 1:
    case 2: return {"import_file", R"({"path":")" + files[rng() % files.size()] + "\"}"};
    case 3: return {"trim_track", "{\"trackId\":" + id() + ",\"cutIndex\":" + n(40) + ",\"fromStart\":" + (rng() % 2 ? "true" : "false") + "}"};
    case 4: return {"crop_track", "{\"trackId\":" + id() + ",\"startIndex\":" + n(10) + ",\"endIndex\":" + std::to_string(10 + rng() % 10) + "}"};
    case 5: return {"remove_points", "{\"trackId\":" + id() + ",\"indices\":[" + n(50) + "," + n(50) + "]}"};
    // The cast comes before the subtraction because rng() is unsigned: 100 - 3600 would wrap to a
    // huge number instead of giving -3500. Offsets run from -3600 to 3599.
    case 6: return {"shift_timestamps", "{\"trackId\":" + id() + ",\"offsetSeconds\":" + std::to_string(static_cast<int>(rng() % 7200) - 3600) + "}"};
    case 7: return {"update_metadata", "{\"trackId\":" + id() + R"(,"field":"name","value":"n)" + n(100) + "\"}"};
    case 8:
    case 9: return {"undo_edit", "{\"trackId\":" + id() + "}"};
    case 10: return {"redo_edit", "{\"trackId\":" + id() + "}"};
    case 11: return {"split_track", "{\"trackId\":" + id() + ",\"splitIndex\":" + n(30) + "}"};
    case 12: {
      auto [a, b] = ids.split();
      return {"undo_split", "{\"part1Id\":\"" + a + "\",\"part2Id\":\"" + b + "\"}"};
    }
    case 13: return {"merge_tracks", "{\"primaryId\":" + id() + ",\"secondaryId\":" + id() + ",\"mergeType\":" + (rng() % 2 ? "\"Sequential\"" : "\"Overlay\"") + "}"};
    case 14: return {"undo_merge", "{}"};
    // Eight file names shared by the threads make exports overwrite one another. None of them is a
    // name import_file picks, so the imported files stay the same for the replay.
    case 15: return {"export_file", "{\"trackId\":" + id() + R"(,"outputPath":")" + out_dir + "/e" + n(8) + ".gpx\"}"};
    case 16: return {"close_file", "{\"trackId\":" + id() + "}"};
    case 17: return {"list_files", "{}"};
    case 18: return {"get_track_data", "{\"trackId\":" + id() + "}"};
    default: return {"preview_merge", "{\"primaryId\":" + id() + ",\"secondaryId\":" + id() + "}"};
  }
}

// Only commands that make new ids are noted. The undo commands bring back old ids, and adding
// those would break the later check that no id was made twice.
void note_new_ids(const std::string& name, const CommandReply& reply, KnownIds& ids) {
  if (!reply.ok) return;
  if (name == "import_file") ids.add(unquote(member_json(reply.json, "id")));
  if (name == "split_track") {
    const std::string a = unquote(member_json(member_json(reply.json, "part1"), "id"));
    const std::string b = unquote(member_json(member_json(reply.json, "part2"), "id"));
    ids.add(a);
    ids.add(b);
    // Another thread may have split in the meantime, so this pair can be out of date by the time
    // it is used; undo_split then refuses it, which is a valid outcome here.
    ids.set_split(a, b);
  }
  if (name == "merge_tracks") ids.add(unquote(member_json(member_json(reply.json, "merged"), "id")));
}

void expect_same_state(AppState& concurrent, AppState& sequential) {
  auto a = concurrent.lock();
  auto b = sequential.lock();
  EXPECT_EQ(a->next_id, b->next_id);
  // Equal sizes, together with finding each id of one side in the other, prove that both sides
  // hold the same set of ids.
  ASSERT_EQ(a->tracks.size(), b->tracks.size());
  for (auto& [id, doc] : a->tracks) {
    auto it = b->tracks.find(id);
    ASSERT_NE(it, b->tracks.end()) << id;
    EXPECT_EQ(doc.track, it->second.track) << id;
    EXPECT_EQ(doc.history.entries(), it->second.history.entries()) << id;
    // The entries can be equal while a different number of them is undone; the cursor tells such
    // states apart.
    EXPECT_EQ(doc.history.cursor(), it->second.history.cursor()) << id;
    // The cached summary is that of the track as it stands.
    EXPECT_EQ(doc.summary(id), build_track_summary(doc.track, id)) << id;
  }
  ASSERT_EQ(a->pending_split.has_value(), b->pending_split.has_value());
  if (a->pending_split) {
    EXPECT_EQ(a->pending_split->original_id, b->pending_split->original_id);
    EXPECT_EQ(a->pending_split->original.track, b->pending_split->original.track);
    // While a split is pending its original must not be open as well, or undoing it would collide
    // with a track of the same id.
    EXPECT_EQ(a->tracks.count(a->pending_split->original_id), 0u);
  }
  ASSERT_EQ(a->pending_merge.has_value(), b->pending_merge.has_value());
  if (a->pending_merge) {
    EXPECT_EQ(a->pending_merge->merged_id, b->pending_merge->merged_id);
    EXPECT_EQ(a->pending_merge->primary.track, b->pending_merge->primary.track);
    EXPECT_EQ(a->tracks.count(a->pending_merge->primary_id), 0u);
    EXPECT_EQ(a->tracks.count(a->pending_merge->secondary_id), 0u);
  }
}

// Many threads send a mix of every kind of command against one AppState. The result must be
// what the same commands give when run one by one in the order in which they took the lock.
TEST(Stress, ConcurrentCommandsActLikeTheirLockOrder) {
  test::TempFolder dir;
  const std::vector<std::string> files = {dir.write("a.gpx", generated_gpx(60, 6)), dir.write("b.gpx", generated_gpx(45, 9)),
                                          dir.write("c.gpx", generated_gpx(30, 6)), km::test::source_path("tests/fixtures/commands/untimed.gpx"),
                                          dir.file("missing.gpx")};
  // The hook below holds references to this mutex and the log, so both are declared before the
  // harness and outlive it.
  std::mutex order_mutex;
  std::vector<std::pair<std::string, std::string>> lock_order;
  DispatcherOptions options;
  options.worker_threads = 6;
  // The arguments arrive as views and are copied into strings, since the log is read long after
  // the call.
  options.on_state_locked = [&](std::string_view name, std::string_view args) {
    std::lock_guard lock(order_mutex);
    lock_order.emplace_back(std::string(name), std::string(args));
  };
  CommandHarness h(options);
  KnownIds ids;

  constexpr int kThreads = 8;
  constexpr int kPerThread = 160;
  std::atomic<int> replies{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has its own generator with a fixed seed, but the ids it picks depend on how
      // the threads interleave, so runs differ.
      std::mt19937 rng(1000 + t);
      for (int i = 0; i < kPerThread; ++i) {
        auto [name, args] = next_request(rng, ids, files, dir.path());
        const CommandReply reply = h.call(name, args);  // checks that it came exactly once
        ++replies;
        // Error replies are expected and pass; what must not occur is a request that was not taken
        // or an internal error.
        EXPECT_NE(reply.json, test::kNotTaken);
        EXPECT_EQ(reply.json.find("Internal error"), std::string::npos) << reply.json;
        note_new_ids(name, reply, ids);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(replies.load(), kThreads * kPerThread);

  // No id was ever made twice, and every one came from the counter.
  const auto created = ids.created();
  const std::set<std::string> unique(created.begin(), created.end());
  EXPECT_EQ(unique.size(), created.size());
  const std::uint64_t next_id = h.state.lock()->next_id;
  for (const auto& id : created) {
    EXPECT_EQ(id.rfind("track_", 0), 0u);
    // substr(6) skips "track_". An id at or above the counter could be handed out a second time
    // later.
    EXPECT_LT(std::stoull(id.substr(6)), next_id);
  }
  // Guards against a run in which nearly everything failed and the comparison proved little. Of
  // 1280 requests about 192 are imports, and one file in five is missing, so far more than 50 ids
  // are normal.
  EXPECT_GT(created.size(), 50u);

  CommandHarness replay(DispatcherOptions{1, 1, nullptr, {}, 1, {}});
  // The replay starts from the same empty state and counter, so a command that made track_7 makes
  // it again, and later arguments naming it reach the same track. The replies are dropped; the
  // final state is what counts.
  for (const auto& [name, args] : lock_order) (void)replay.call(name, args);
  expect_same_state(h.state, replay.state);
}

}  // namespace
}  // namespace km
