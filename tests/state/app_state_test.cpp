/*
 * Checks the table of open tracks: how ids are handed out, how lookups fail and when a cached
 * summary is rebuilt. Each test takes the state through app.lock() and keeps that handle to its
 * end. Tracks enter either through add_track, which draws a new id from the counter, or through
 * put_track, which writes to the map directly and leaves the counter alone.
 */
#include "state/app_state.h"

#include <gtest/gtest.h>

#include "support/track_builders.h"

namespace km {
namespace {

Track named(const char* name) {
  Track t = test::track({test::segment({test::point(1, 2)})});
  t.metadata.name = name;
  return t;
}

// A new open track with an empty history, as an import adds it.
std::string add_track(AppStateData& s, Track track) { return s.add_track_record(TrackDocument{std::move(track), {}, {}}); }

// A document under `id`, whatever stood there, as an undo puts a track back.
void put_track(AppStateData& s, const std::string& id, TrackDocument document) {
  s.tracks.insert_or_assign(id, std::move(document));
}

TEST(AppState, IdsCountUpFromOneAndAreNeverReused) {
  AppState app;
  auto s = app.lock();
  EXPECT_EQ(add_track(*s, named("a")), "track_1");
  EXPECT_EQ(add_track(*s, named("b")), "track_2");
  auto closed = s->remove_track("track_1");
  EXPECT_FALSE(closed.empty());
  EXPECT_EQ(s->add_track_record(TrackDocument{named("c"), {}, {}}), "track_3");
  // Three additions took 1, 2 and 3, so the counter stands at 4 although two tracks are left;
  // closing track_1 gave no number back.
  EXPECT_EQ(s->next_id, 4u);
  EXPECT_EQ(s->tracks.size(), 2u);
  EXPECT_TRUE(s->tracks.at("track_3").history.entries().empty());
}

TEST(AppState, PutKeepsTheCounterAndReplacesWhatStoodThere) {
  AppState app;
  auto s = app.lock();
  const std::string id = add_track(*s, named("a"));
  put_track(*s, id, TrackDocument{named("b"), {}, {}});
  put_track(*s, "track_9", TrackDocument{named("c"), {}, {}});
  // Only the one addition moved the counter; putting track_9 did not lift it to 10.
  EXPECT_EQ(s->next_id, 2u);
  EXPECT_EQ(s->tracks.at(id).track.metadata.name, "b");
  EXPECT_EQ(s->tracks.size(), 2u);
}

TEST(AppState, LookupsAreExactAndReportTheIdAsAsked) {
  AppState app;
  auto s = app.lock();
  add_track(*s, named("a"));
  ASSERT_TRUE(s->get_track("track_1"));
  // Near misses in case, trailing space, leading zero, missing number and empty text.
  for (const char* asked : {"Track_1", "track_1 ", "track_01", "track_", ""}) {
    auto t = s->get_track(asked);
    ASSERT_FALSE(t) << asked;
    EXPECT_EQ(t.error(), AppError::track_not_found(asked));
    auto d = s->get_document(asked);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), AppError::track_not_found(asked));
  }
  EXPECT_TRUE(s->remove_track("track_2").empty());
}

TEST(AppState, SummaryCacheFollowsTheTrackUnderEachId) {
  AppState app;
  auto s = app.lock();
  const std::string id = add_track(*s, named("a"));
  TrackDocument& doc = s->tracks.at(id);
  EXPECT_EQ(doc.summary(id), build_track_summary(doc.track, id));
  // A summary already built for one id must not be returned under another.
  EXPECT_EQ(doc.summary("other").id, "other");
  doc.track.segments[0].points.push_back(test::point(3, 4));
  // The points were edited directly, so the document is told before the summary is asked for
  // again; the count goes from 1 to 2.
  doc.mark_changed();
  EXPECT_EQ(doc.summary(id).point_count, 2u);
}

}  // namespace
}  // namespace km
