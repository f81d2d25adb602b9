// Edits that run out of memory at any of their allocations: each apply, undo and redo either
// completes with its history step or throws with the track and the history exactly as before.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "support/editing_builders.h"
#include "support/failing_allocations.h"

namespace km {
namespace {

// Segments of 4, 0, 3 and 4 points whose points carry extension texts, so that copying one
// allocates too.
Track fixture() {
  Track t = test::layout_track({4, 0, 3, 4});
  t.metadata.time = test::utc(2024, 5, 1, 10);
  for (auto& s : t.segments)
    for (auto& p : s.points) p.unknown_extensions = {"<ext>a text longer than any short string buffer</ext>"};
  return t;
}

struct Snapshot {
  Track track;
  std::vector<TrackEdit> entries;
  std::size_t cursor;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const Track& track, const EditHistory& history) {
  return {track, history.entries(), history.cursor()};
}

// What one armed attempt did: completed (true) or threw for want of memory (false).
template <typename Step>
bool completes(Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Sweeps `step` over every failing allocation from the state `before`; each attempt starts from
// a copy of it and must end in `before` (it threw) or in `after` (it completed). Leaves the state
// at `after`.
template <typename Step>
void sweep(const char* what, Track& track, EditHistory& history, const Snapshot& after, Step&& step) {
  const Snapshot before = snapshot(track, history);
  for (std::size_t n = 1;; ++n) {
    Track t = before.track;
    EditHistory h = history;
    bool done = false;
    bool refused = false;
    {
      test::FailingAllocations failing(n);
      done = completes([&] { return step(t, h); });
      refused = failing.refused();
    }
    const Snapshot now = snapshot(t, h);
    if (done) EXPECT_EQ(now, after) << what << ": completed into another state with allocation " << n << " failing";
    else EXPECT_EQ(now, before) << what << ": failed with a changed track or history at allocation " << n;
    if (!refused) {
      EXPECT_TRUE(done) << what;
      break;
    }
  }
  step(track, history);
}

TrackEdit trim_start(std::uint64_t at) {
  TrimStart e;
  e.cut_index = at;
  return e;
}
TrackEdit trim_end(std::uint64_t at) {
  TrimEnd e;
  e.cut_index = at;
  return e;
}
TrackEdit crop(std::uint64_t from, std::uint64_t to) {
  Crop e;
  e.start_index = from;
  e.end_index = to;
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
TrackEdit restart(std::string time) {
  UpdateMetadata e;
  e.field = MetadataField::StartTime;
  e.new_value = std::move(time);
  return e;
}

TEST(EditShortage, EveryEditUndoAndRedoCompletesOrLeavesEverythingAsItWas) {
  const struct {
    const char* what;
    TrackEdit edit;
  } cases[] = {
      {"trim start across an empty segment", trim_start(6)},
      {"trim start of everything", trim_start(100)},
      {"trim end across segments", trim_end(2)},
      {"crop across segments", crop(2, 8)},
      {"remove points in three segments", remove({9, 0, 4, 5, 6, 9})},
      {"rename", rename("A name longer than any short string buffer")},
      {"new start time", restart("2024-06-01T08:00:00Z")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Track track = fixture();
    EditHistory history;
    // A step already undone, which the record drops.
    ASSERT_FALSE(history.record(track, trim_start(1)));
    ASSERT_TRUE(history.undo(track));
    const Snapshot start = snapshot(track, history);

    Track edited = track;
    EditHistory recorded = history;
    ASSERT_FALSE(recorded.record(edited, c.edit));
    const Snapshot done = snapshot(edited, recorded);
    ASSERT_NE(done.track, start.track);

    sweep("record", track, history, done, [&](Track& t, EditHistory& h) { return !h.record(t, c.edit); });
    EditHistory undone_history = history;
    Track undone = track;
    ASSERT_TRUE(undone_history.undo(undone));
    EXPECT_EQ(undone, start.track);
    sweep("undo", track, history, snapshot(undone, undone_history), [](Track& t, EditHistory& h) { return h.undo(t); });
    // An undone new start time keeps the text of the time it set, which the redo sets again.
    ASSERT_TRUE(undone_history.redo(undone));
    EXPECT_EQ(undone, done.track);
    sweep("redo", track, history, snapshot(undone, undone_history), [](Track& t, EditHistory& h) { return h.redo(t); });
  }
}

}  // namespace
}  // namespace km
