// Random tracks with empty segments and random edits: every revert gives back exactly the track
// before its apply, and every redo exactly the track after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "editing/edit_history.h"
#include "support/editing_builders.h"

namespace km {
namespace {

Track random_track(std::mt19937_64& rng) {
  // Between zero and five segments, so a track without any segment also occurs.
  std::vector<std::size_t> sizes(rng() % 6);
  // A size is zero in one draw of three, and can be zero in the others as well, so about three
  // segments in seven are empty.
  for (auto& n : sizes) n = (rng() % 3 == 0) ? 0 : rng() % 7;
  Track t = test::layout_track(sizes);
  for (auto& s : t.segments)
    for (auto& p : s.points)
      if (rng() % 4 == 0) p.time.reset();
  return t;
}

// Mostly an index from 0 to the point count inclusive, sometimes one at or just past the end, and
// sometimes the largest value. The plus one also keeps the remainder defined when the track has no
// points.
std::uint64_t random_index(std::mt19937_64& rng, std::size_t total) {
  switch (rng() % 8) {
    case 0: return std::numeric_limits<std::uint64_t>::max();
    case 1: return total + rng() % 3;
    default: return rng() % (total + 1);
  }
}

TrackEdit random_edit(std::mt19937_64& rng, const Track& t) {
  const std::size_t total = count_points(t);
  switch (rng() % 6) {
    case 0: {
      TrimStart e;
      e.cut_index = random_index(rng, total);
      return e;
    }
    case 1: {
      TrimEnd e;
      e.cut_index = random_index(rng, total);
      return e;
    }
    case 2: {
      Crop e;
      // The two ends are drawn independently, so reversed ranges occur as well.
      e.start_index = random_index(rng, total);
      e.end_index = random_index(rng, total);
      return e;
    }
    case 3: {
      RemovePoints e;
      for (std::size_t k = rng() % 6; k > 0; --k) e.indices.push_back(random_index(rng, total));
      return e;
    }
    case 4: {
      UpdateMetadata e;
      // The cast assumes that the four fields are numbered 0 to 3.
      e.field = static_cast<MetadataField>(rng() % 4);
      if (rng() % 3) e.new_value = (e.field == MetadataField::StartTime) ? "2024-05-01T10:00:00.000Z" : "x";
      return e;
    }
    default: {
      ShiftTimestamps e;
      // The remainder is made signed before the subtraction, which would wrap in unsigned
      // arithmetic; the result lies between -10000 and 10000.
      e.offset_seconds = static_cast<std::int64_t>(rng() % 20001) - 10000;
      return e;
    }
  }
}

TEST(EditRoundTrip, RandomEditsUndoAndRedoExactly) {
  // The seed is fixed and the numbers come straight from the engine, so a failing iteration can be
  // repeated.
  std::mt19937_64 rng(20240501);
  for (int iteration = 0; iteration < 400; ++iteration) {
    Track t = random_track(rng);
    EditHistory h;
    std::vector<Track> states{t};  // states[c] is the track with c entries applied
    for (int step = 0; step < 12; ++step) {
      const auto roll = rng() % 4;
      if (roll == 0 && h.can_undo()) {
        ASSERT_TRUE(h.undo(t));
      } else if (roll == 1 && h.can_redo()) {
        ASSERT_TRUE(h.redo(t));
      } else {
        // Rolls 0 and 1 also arrive here when there is nothing to undo or redo.
        ASSERT_FALSE(record_edit(t, h, random_edit(rng, t)));
        // The record has already moved the cursor, so this drops the states of undone entries.
        // With four entries and the cursor at 2, it becomes 3; five states shrink to three and the
        // new one lands at index 3.
        states.resize(h.cursor());
        states.push_back(t);
      }
      ASSERT_EQ(t, states[h.cursor()]) << "iteration " << iteration << " step " << step << " after "
                                       << (h.cursor() < h.entries().size() ? *h.redo_description() : "")
                                       << " / " << h.undo_description().value_or("");
    }
    while (h.can_undo()) ASSERT_TRUE(h.undo(t));
    ASSERT_EQ(t, states[0]) << "iteration " << iteration;
  }
}

}  // namespace
}  // namespace km
