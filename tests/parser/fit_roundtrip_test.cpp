// What the FIT writer makes, the FIT reader reads back: the same segments and points, the same
// channels, the name, and the activity type as far as FIT's sports can carry it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "parser/fit_reader.h"
#include "parser/fit_writer.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::track;
using test::utc;

// Index k runs from 0 to 74 over the three filled segments, and the divisors 2 to 7 drop each
// channel on its own rhythm, so neighbouring points carry different channel sets. Point 0 has no
// channel, point 1 has all six, and point 6 has heart rate, cadence and temperature but no
// elevation, speed or power.
Track mixed_track() {
  Track t;
  t.metadata.name = "Morning ride \xC3\xA0 Gen\xC3\xA8ve";
  t.metadata.activity_type = "Ride";
  for (int s = 0; s < 3; ++s) {
    TrackSegment seg;
    for (int i = 0; i < 25; ++i) {
      const int k = s * 25 + i;
      // Segments start an hour apart and their points follow at one second. The quarter second
      // gives the round trip a fraction to lose, and being below one half it leads to the same
      // second whether it is cut or rounded.
      TrackPoint p = point(46.2 + k * 1.3e-4, 6.14 - k * 0.7e-4, utc(2024, 5, 1, 6 + s, 0, i, 250000000));
      if (k % 2) p.elevation = 372.4 + k * 0.3;
      if (k % 3) p.speed = 7.123 + k * 0.01;
      if (k % 4) p.heart_rate = static_cast<std::uint16_t>(110 + k);
      if (k % 5) p.cadence = static_cast<std::uint16_t>(k);
      if (k % 6) p.power = static_cast<std::uint16_t>(150 + 3 * k);
      if (k % 7) p.temperature = -5.0 + k * 0.2;
      seg.points.push_back(p);
    }
    t.segments.push_back(std::move(seg));
    if (s == 0) t.segments.emplace_back();  // dropped: segments read back never are empty
  }
  return t;
}

// Keeps the order, so the segment at index s here pairs with segment s of the track read back. For
// mixed_track it turns four segments into three of 25 points.
std::vector<TrackSegment> non_empty(const std::vector<TrackSegment>& segments) {
  std::vector<TrackSegment> out;
  for (const TrackSegment& s : segments) {
    if (!s.points.empty()) out.push_back(s);
  }
  return out;
}

// A failed ASSERT leaves only this helper, not the calling test, so the other channels of the
// point are still checked. It also makes the test of want enough to dereference both values.
void expect_near_opt(const std::optional<double>& got, const std::optional<double>& want, double tolerance,
                     const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, tolerance) << what;
  }
}

TEST(FitRoundTrip, SegmentsPointsAndChannelsComeBack) {
  const Track original = mixed_track();
  const Result<std::string> bytes = write_fit(original);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message();
  const Result<Track> read = read_fit(*bytes);
  ASSERT_TRUE(read.ok()) << read.error().message();

  EXPECT_EQ(read->metadata.name, original.metadata.name);
  EXPECT_EQ(read->metadata.activity_type, std::optional<std::string>("Ride"));
  const std::vector<TrackSegment> want = non_empty(original.segments);
  ASSERT_EQ(read->segments.size(), want.size());
  for (std::size_t s = 0; s < want.size(); ++s) {
    ASSERT_EQ(read->segments[s].points.size(), want[s].points.size()) << "segment " << s;
    for (std::size_t i = 0; i < want[s].points.size(); ++i) {
      SCOPED_TRACE("segment " + std::to_string(s) + " point " + std::to_string(i));
      const TrackPoint& got = read->segments[s].points[i];
      const TrackPoint& p = want[s].points[i];
      EXPECT_NEAR(got.lat, p.lat, 1e-7);  // a semicircle is 8.4e-8 degrees
      EXPECT_NEAR(got.lon, p.lon, 1e-7);
      ASSERT_TRUE(got.time.has_value());
      EXPECT_EQ(got.time->unix_seconds(), p.time->unix_seconds());
      EXPECT_EQ(got.time->nanosecond, 0u);
      // The tolerance is half of FIT's 0.2 m altitude step. The 372.7 at k = 1 lies midway between
      // 372.6 and 372.8, so the extra 1e-9 absorbs floating-point error right at the limit.
      expect_near_opt(got.elevation, p.elevation, 0.1 + 1e-9, "elevation");
      expect_near_opt(got.speed, p.speed, 0.0005 + 1e-9, "speed");
      // FIT keeps whole degrees, so the original is rounded first and must then match exactly:
      // -4.8 becomes -5. The conditional keeps an absent temperature absent.
      expect_near_opt(got.temperature, p.temperature ? std::optional<double>(std::round(*p.temperature)) : std::nullopt,
                      0.0, "temperature");
      EXPECT_EQ(got.heart_rate, p.heart_rate);
      EXPECT_EQ(got.cadence, p.cadence);
      EXPECT_EQ(got.power, p.power);
    }
  }
}

// The first write rounds positions to semicircles, so the distances of a second write may differ
// by a centimetre; from then on every value is a whole FIT unit and a file must reproduce itself.
TEST(FitRoundTrip, ReadingAndWritingAFileWeWroteReproducesItsBytes) {
  const Result<std::string> first = write_fit(mixed_track());
  ASSERT_TRUE(first.ok());
  std::string previous = *first;
  for (int pass = 0; pass < 2; ++pass) {
    const Result<Track> read = read_fit(previous);
    ASSERT_TRUE(read.ok()) << read.error().message();
    const Result<std::string> again = write_fit(*read);
    ASSERT_TRUE(again.ok()) << again.error().message();
    ASSERT_EQ(again->size(), first->size());
    // Pass 0 compares the second file with the first by size alone, since distances may have
    // moved; pass 1 compares the third with the second byte by byte.
    if (pass == 1) {
      EXPECT_TRUE(*again == previous) << "a file written from a file we wrote differs from it";
    }
    previous = *again;
  }
}

struct ActivityCase {
  std::optional<std::string> written;
  std::optional<std::string> read;
};

TEST(FitRoundTrip, ActivityTypeComesBackAsTheReaderNamesTheWrittenSport) {
  // Several spellings fall together: Run and RUNNING both come back as Run. A type without a
  // counterpart, such as Kayak, and an absent type both come back as Other.
  const ActivityCase cases[] = {
      {"Run", "Run"},         {"RUNNING", "Run"},  {"Ride", "Ride"},       {"E-Bike Ride", "E-Bike Ride"},
      {"Virtual Ride", "Virtual Ride"}, {"walking", "Walk"}, {"Hike", "Hike"}, {"Swim", "Swim"},
      {"skiing", "Ski"},      {"Kayak", "Other"},  {std::nullopt, "Other"},
  };
  for (const ActivityCase& c : cases) {
    Track t = track({segment({point(1.0, 2.0, utc(2024, 5, 1))})});
    t.metadata.activity_type = c.written;
    const Result<std::string> bytes = write_fit(t);
    ASSERT_TRUE(bytes.ok());
    const Result<Track> read = read_fit(*bytes);
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(read->metadata.activity_type, c.read) << c.written.value_or("(absent)");
  }
}

// An empty name does not come back as an empty string: both inputs must read as an absent name,
// which has_value tells apart from a present but empty one.
TEST(FitRoundTrip, NameAbsentOrEmptyStaysWithoutAName) {
  // The reader takes only a non-empty name; the import then names the track after its file.
  for (const std::optional<std::string>& name : {std::optional<std::string>(), std::optional<std::string>("")}) {
    Track t = track({segment({point(1.0, 2.0, utc(2024, 5, 1))})});
    t.metadata.name = name;
    const Result<Track> read = read_fit(write_fit(t).value());
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_FALSE(read->metadata.name.has_value());
  }
}

}  // namespace
}  // namespace km
