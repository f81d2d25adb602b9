// What the FIT writer makes, the FIT reader reads back: the same segments and points, the same
// channels, the name, and the activity type as far as FIT's sports can carry it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "parser/fit/fit_reader.h"
#include "parser/fit/fit_writer.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::track;
using test::utc;

Track mixed_track(int segments = 3, int points_per_segment = 25) {
  Track t;
  t.metadata.name = "Morning ride \xC3\xA0 Gen\xC3\xA8ve";
  t.metadata.activity_type = "Ride";
  for (int s = 0; s < segments; ++s) {
    TrackSegment seg;
    for (int i = 0; i < points_per_segment; ++i) {
      const int k = s * points_per_segment + i;
      TrackPoint p = point(46.2 + k * 1.3e-4, 6.14 - k * 0.7e-4, utc(2024, 5, 1, 6, 0, 0, 250000000));
      p.time = p.time->plus_seconds(s * std::max(3600, points_per_segment + 60) + i);
      if (k % 2) p.elevation = 372.4 + (k % 1000) * 0.3;
      if (k % 3) p.speed = 7.123 + (k % 500) * 0.01;
      if (k % 4) p.heart_rate = static_cast<std::uint16_t>(110 + k % 100);
      if (k % 5) p.cadence = static_cast<std::uint16_t>(k % 200);
      if (k % 6) p.power = static_cast<std::uint16_t>(150 + 3 * (k % 300));
      if (k % 7) p.temperature = -5.0 + (k % 100) * 0.2;
      seg.points.push_back(p);
    }
    t.segments.push_back(std::move(seg));
    if (s == 0) t.segments.emplace_back();  // dropped: segments read back never are empty
  }
  return t;
}

std::vector<TrackSegment> non_empty(const std::vector<TrackSegment>& segments) {
  std::vector<TrackSegment> out;
  for (const TrackSegment& s : segments) {
    if (!s.points.empty()) out.push_back(s);
  }
  return out;
}

bool near_opt(const std::optional<double>& got, const std::optional<double>& want, double tolerance) {
  if (got.has_value() != want.has_value()) return false;
  return !want || std::abs(*got - *want) <= tolerance;
}

// What of a point written does not come back as FIT keeps it: empty when all of it does.
std::string difference(const TrackPoint& got, const TrackPoint& p) {
  std::string out;
  const auto check = [&out](bool same, const char* what) {
    if (!same) out += std::string(out.empty() ? "" : ", ") + what;
  };
  check(std::abs(got.lat - p.lat) <= 1e-7 && std::abs(got.lon - p.lon) <= 1e-7, "position");  // a semicircle is 8.4e-8 degrees
  check(got.time && got.time->unix_seconds() == p.time->unix_seconds() && got.time->nanosecond == 0, "time");
  check(near_opt(got.elevation, p.elevation, 0.1 + 1e-9), "elevation");
  check(near_opt(got.speed, p.speed, 0.0005 + 1e-9), "speed");
  check(near_opt(got.temperature, p.temperature ? std::optional<double>(std::round(*p.temperature)) : std::nullopt, 0.0),
        "temperature");
  check(got.heart_rate == p.heart_rate, "heart rate");
  check(got.cadence == p.cadence, "cadence");
  check(got.power == p.power, "power");
  return out;
}

void expect_points_come_back(const Track& read, const Track& original) {
  const std::vector<TrackSegment> want = non_empty(original.segments);
  ASSERT_EQ(read.segments.size(), want.size());
  for (std::size_t s = 0; s < want.size(); ++s) {
    ASSERT_EQ(read.segments[s].points.size(), want[s].points.size()) << "segment " << s;
    for (std::size_t i = 0; i < want[s].points.size(); ++i) {
      const std::string diff = difference(read.segments[s].points[i], want[s].points[i]);
      ASSERT_EQ(diff, "") << "segment " << s << " point " << i;
    }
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
  expect_points_come_back(*read, original);
}

// Large enough for the writer to size its buffer a stretch at a time and for the reader to map
// the points' storage in ahead of use, on the side.
TEST(FitRoundTrip, ALargeTrackComesBackWhole) {
  const Track original = mixed_track(2, 90000);
  const Result<std::string> bytes = write_fit(original);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message();
  ASSERT_GT(bytes->size(), std::size_t{5} << 20);
  const Result<Track> read = read_fit(*bytes);
  ASSERT_TRUE(read.ok()) << read.error().message();
  expect_points_come_back(*read, original);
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
