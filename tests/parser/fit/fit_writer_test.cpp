/*
 * Writes tracks built in memory with write_fit and checks the outcome field by field or byte by
 * byte. Most tests go through write_and_inspect, which parses the written bytes back into a list
 * of messages; globals and messages_of then pick out what a test compares. One test spells out a
 * whole file by hand, so the expected layout does not rest on the inspector alone. Three tables
 * drive parameterised tests: edge values that must be accepted, tracks that must be refused, and
 * activity types with their sport codes. The remaining tests call the timestamp, point list,
 * semicircle and rounding functions directly, or write large tracks to check early output and
 * running distances.
 */
#include "parser/fit/fit_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/geodesy.h"
#include "parser/fit/fit_round.h"
#include "parser/fit/fit_wire.h"
#include "support/fit_writer_inspect.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::InspectedFile;
using test::InspectedMessage;
using test::point;
using test::segment;
using test::track;
using test::utc;
using ::testing::ElementsAre;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Message numbers as the file carries them, spelled out here rather than taken from the
// production constants, so that a wrong constant cannot hide behind itself.
enum : std::uint16_t { kFileId = 0, kSport = 12, kSession = 18, kLap = 19, kRecord = 20, kEvent = 21,
                       kDeviceInfo = 23, kActivity = 34 };

// Second 0 here is kFitAt0, so at(n) must come back from the file as kFitAt0 + n, with the
// nanoseconds dropped.
TimeValue at(unsigned second, std::uint32_t ns = 0) { return utc(2024, 5, 1, 6, 0, second, ns); }
// FIT counts seconds from 1989-12-31T00:00:00Z. The Unix time 1714543200 less the 631065600
// seconds up to that epoch gives this number.
constexpr std::uint32_t kFitAt0 = 1083477600;  // 2024-05-01T06:00:00Z as a FIT timestamp

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only stand in a function
// returning void. After a failure the caller gets a file without messages, so callers check the
// message count or use at(0) before they look inside.
InspectedFile write_and_inspect(const Track& t) {
  const Result<std::string> bytes = write_fit(t);
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().message());
  if (!bytes.ok()) return {};
  std::string why;
  auto inspected = test::inspect_fit(*bytes, &why);
  EXPECT_TRUE(inspected) << why;
  return inspected.value_or(InspectedFile{});
}

// Keeps file order and repeats, so a test can pin the whole message sequence and not just which
// kinds occur.
std::vector<std::uint16_t> globals(const InspectedFile& f) {
  std::vector<std::uint16_t> out;
  for (const InspectedMessage& m : f.messages) out.push_back(m.global);
  return out;
}

// The pointers refer into f.messages, so f must outlive the result. Passing a temporary file works
// only while everything is read within the same full expression.
std::vector<const InspectedMessage*> messages_of(const InspectedFile& f, std::uint16_t global) {
  std::vector<const InspectedMessage*> out;
  for (const InspectedMessage& m : f.messages) {
    if (m.global == global) out.push_back(&m);
  }
  return out;
}

// Builds the string byte by byte, so zero bytes are kept; a plain literal converted to std::string
// would end at the first one.
std::string bytes(std::initializer_list<unsigned> list) {
  std::string out;
  for (unsigned b : list) out.push_back(static_cast<char>(b));
  return out;
}

// Each value is chosen so its encoding can be worked out by hand. A deliberate change to any
// field, size or message order has to be carried into this expectation, including the data size in
// the header and the checksums.
TEST(FitWriter, OnePointTrackGivesTheseExactBytes) {
  TrackPoint p = point(45.0, -90.0, at(0));
  p.elevation = 100.0;
  p.heart_rate = 150;
  Track t = track({segment({p})});
  t.metadata.name = "A";
  t.metadata.activity_type = "Ride";

  const std::string ts = bytes({0x60, 0x8E, 0x94, 0x40});  // kFitAt0, little-endian
  // The 14-byte header holds the data size 0x00000144, low byte first. That is 324 bytes of
  // messages, without the header or the two checksum bytes at the end, so the whole file is 340
  // bytes. The last two header bytes are the header's own checksum.
  std::string expected = bytes({0x0E, 0x20, 0x34, 0x08, 0x44, 0x01, 0x00, 0x00, '.', 'F', 'I', 'T', 0xAF, 0x6C});
  // file_id: type, manufacturer, product, time_created
  expected += bytes({0x40, 0, 0, 0, 0, 4, 0, 1, 0x00, 1, 2, 0x84, 2, 2, 0x84, 4, 4, 0x86});
  // A leading 0x40 opens a definition and a leading 0x00 a data message, both for local type 0.
  // Since the messages share that one slot, each definition replaces the one before, and a message
  // kind must be defined again after another kind has used the slot. The manufacturer is 255, low
  // byte first.
  expected += bytes({0x00, 0x04, 0xFF, 0x00, 0x00, 0x00}) + ts;
  // device_info: timestamp, device_index, manufacturer, product, product_name
  expected += bytes({0x40, 0, 0, 23, 0, 5, 253, 4, 0x86, 0, 1, 0x02, 2, 2, 0x84, 4, 2, 0x84, 27, 13, 0x07});
  // The explicit length 13 takes in the terminating zero after the 12 characters, matching the
  // size declared for field 27.
  expected += bytes({0x00}) + ts + bytes({0x00, 0xFF, 0x00, 0x00, 0x00}) + std::string("Kestrimondal", 13);
  // sport: sport cycling, sub_sport generic, name
  expected += bytes({0x40, 0, 0, 12, 0, 3, 0, 1, 0x00, 1, 1, 0x00, 3, 2, 0x07});
  // The name field is two bytes long here: the letter and its terminating zero. Its declared size
  // follows the name, so another name changes the definition as well.
  expected += bytes({0x00, 0x02, 0x00, 'A', 0x00});
  // timer start
  expected += bytes({0x40, 0, 0, 21, 0, 3, 253, 4, 0x86, 0, 1, 0x00, 1, 1, 0x00});
  expected += bytes({0x00}) + ts + bytes({0x00, 0x00});
  // record: timestamp, lat 2^29, long -2^30, distance 0, enhanced_altitude (100+500)*5, heart rate
  expected += bytes({0x40, 0, 0, 20, 0, 6, 253, 4, 0x86, 0, 4, 0x85, 1, 4, 0x85, 5, 4, 0x86, 78, 4, 0x86, 3, 1, 0x02});
  // The altitude is 3000, or 0x0BB8, and the heart rate 150 is 0x96. The four zero bytes between
  // longitude and altitude are the distance, which is written even for the first point.
  expected += bytes({0x00}) + ts +
              bytes({0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0xB8, 0x0B, 0x00, 0x00, 0x96});
  // timer stop_all, redefined after the record
  expected += bytes({0x40, 0, 0, 21, 0, 3, 253, 4, 0x86, 0, 1, 0x00, 1, 1, 0x00});
  expected += bytes({0x00}) + ts + bytes({0x00, 0x04});
  // lap: message_index, timestamp, start_time, elapsed, timer, distance
  expected += bytes({0x40, 0, 0, 19, 0, 6, 254, 2, 0x84, 253, 4, 0x86, 2, 4, 0x86, 7, 4, 0x86, 8, 4, 0x86, 9, 4, 0x86});
  // The first byte is the message header and the next two are message_index 0. With one point, end
  // and start are the same timestamp, and the 12 zero bytes are elapsed time, timer time and
  // distance at four bytes each.
  expected += bytes({0x00, 0x00, 0x00}) + ts + ts + std::string(12, '\0');
  // session: the lap's six, then sport, sub_sport, first_lap_index, num_laps
  expected += bytes({0x40, 0, 0, 18, 0, 10, 254, 2, 0x84, 253, 4, 0x86, 2, 4, 0x86, 7, 4, 0x86, 8, 4, 0x86, 9, 4, 0x86,
                     5, 1, 0x00, 6, 1, 0x00, 25, 2, 0x84, 26, 2, 0x84});
  expected += bytes({0x00, 0x00, 0x00}) + ts + ts + std::string(12, '\0') + bytes({0x02, 0x00, 0x00, 0x00, 0x01, 0x00});
  // activity: timestamp, total_timer_time, num_sessions, type manual
  expected += bytes({0x40, 0, 0, 34, 0, 4, 253, 4, 0x86, 0, 4, 0x86, 1, 2, 0x84, 2, 1, 0x00});
  expected += bytes({0x00}) + ts + bytes({0, 0, 0, 0, 0x01, 0x00, 0x00});
  // The file ends with a 16-bit checksum, low byte first, over all the bytes before it, header
  // included.
  expected += bytes({0x8C, 0xD3});

  const Result<std::string> written = write_fit(t);
  ASSERT_TRUE(written.ok()) << written.error().message();
  EXPECT_EQ(*written, expected);
}

// The expected order is a start event, the records and a stop event for each segment that has
// points, then one lap, one session and one activity for the whole track.
TEST(FitWriter, SegmentsBecomeTimerSpansAndEmptyOnesAreSkipped) {
  // A and B one metre of latitude apart, C far away: the gap B-C must not count as distance.
  const Track t = track({segment({point(10.0, 20.0, at(0)), point(10.001, 20.0, at(10))}), segment({}),
                         segment({point(11.0, 21.0, at(50))})});
  const InspectedFile f = write_and_inspect(t);
  EXPECT_THAT(globals(f), ElementsAre(kFileId, kDeviceInfo, kSport, kEvent, kRecord, kRecord, kEvent, kEvent, kRecord,
                                      kEvent, kLap, kSession, kActivity));
  // A definition is written only when the layout in the slot changes. The second record reuses the
  // first one's, while the third record needs a new one because two events came between.
  std::vector<bool> defined;
  for (const InspectedMessage& m : f.messages) defined.push_back(m.defined_here);
  // The second segment's start event follows a stop event of the same layout.
  EXPECT_THAT(defined, ElementsAre(true, true, true, true, true, false, true, false, true, true, true, true, true));

  const auto events = messages_of(f, kEvent);
  ASSERT_EQ(events.size(), 4u);
  // Pairs of timestamp and event type, where 0 starts the timer and 4 stops it. The last segment
  // has a single point, so it starts and stops at the same second.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> want = {
      {kFitAt0, 0}, {kFitAt0 + 10, 4}, {kFitAt0 + 50, 0}, {kFitAt0 + 50, 4}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]->field(253)->u(), want[i].first) << i;
    EXPECT_EQ(events[i]->field(0)->u(), 0u) << i;
    EXPECT_EQ(events[i]->field(1)->u(), want[i].second) << i;
  }

  const auto records = messages_of(f, kRecord);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->field(5)->u(), 0u);
  EXPECT_EQ(records[1]->field(5)->u(), 11120u);  // 111.195 m in centimetres
  // Segment C lies more than a degree away, yet its first record repeats B's distance: the running
  // total carries on over a break without counting the jump.
  EXPECT_EQ(records[2]->field(5)->u(), records[1]->field(5)->u());

  // Lap and session cover the same whole track, so their totals must agree. Elapsed time runs from
  // second 0 to second 50, or 50000 ms; timer time adds 10 s for the first segment and 0 s for the
  // one-point segment, or 10000 ms.
  for (std::uint16_t summary : {kLap, kSession}) {
    const InspectedMessage& m = *messages_of(f, summary).at(0);
    EXPECT_EQ(m.field(253)->u(), kFitAt0 + 50u);
    EXPECT_EQ(m.field(2)->u(), kFitAt0);
    EXPECT_EQ(m.field(7)->u(), 50000u) << "elapsed covers the pause";
    EXPECT_EQ(m.field(8)->u(), 10000u) << "timer covers only the segments";
    EXPECT_EQ(m.field(9)->u(), 11120u);
  }
  const InspectedMessage& activity = *messages_of(f, kActivity).at(0);
  // The activity's only duration is the timer time, so the 40-second pause is left out here too.
  EXPECT_EQ(activity.field(0)->u(), 10000u);
  EXPECT_EQ(activity.field(253)->u(), kFitAt0 + 50u);
}

TEST(FitWriter, OnePointTrackHasZeroDistanceAndTimes) {
  const InspectedFile f = write_and_inspect(track({segment({point(1.0, 2.0, at(5))})}));
  ASSERT_EQ(messages_of(f, kRecord).size(), 1u);
  EXPECT_EQ(messages_of(f, kRecord)[0]->field(5)->u(), 0u);
  const InspectedMessage& lap = *messages_of(f, kLap).at(0);
  EXPECT_EQ(lap.field(7)->u(), 0u);
  EXPECT_EQ(lap.field(8)->u(), 0u);
  EXPECT_EQ(lap.field(9)->u(), 0u);
}

// A record holds just the channels its point has, so a change in the set of channels forces a new
// definition. The fourth record has the same layout as the second but is defined again, because
// the bare point between them replaced that layout; the fifth follows its twin and needs none.
TEST(FitWriter, ChannelsOfARecordDecideItsDefinition) {
  TrackPoint full = point(1.0, 2.0, at(0));
  full.elevation = 12.5;
  full.speed = 3.2345;
  full.heart_rate = 140;
  full.cadence = 90;
  full.power = 250;
  full.temperature = -3.5;
  TrackPoint hr_only = point(1.0, 2.0, at(1));
  hr_only.heart_rate = 141;
  TrackPoint bare = point(1.0, 2.0, at(2));
  TrackPoint hr_again = point(1.0, 2.0, at(3));
  hr_again.heart_rate = 142;
  TrackPoint hr_again2 = hr_again;
  hr_again2.time = at(4);
  const InspectedFile f = write_and_inspect(track({segment({full, hr_only, bare, hr_again, hr_again2})}));
  const auto records = messages_of(f, kRecord);
  ASSERT_EQ(records.size(), 5u);
  // After timestamp, position and distance come elevation (78), speed (73), heart rate (3),
  // cadence (4), power (7) and temperature (13). The refusal table relies on this order when
  // several channels are bad at once.
  EXPECT_THAT(records[0]->numbers(), ElementsAre(253, 0, 1, 5, 78, 73, 3, 4, 7, 13));
  EXPECT_THAT(records[1]->numbers(), ElementsAre(253, 0, 1, 5, 3));
  EXPECT_THAT(records[2]->numbers(), ElementsAre(253, 0, 1, 5));
  EXPECT_THAT(records[3]->numbers(), ElementsAre(253, 0, 1, 5, 3));
  std::vector<bool> defined;
  for (const auto* r : records) defined.push_back(r->defined_here);
  EXPECT_THAT(defined, ElementsAre(true, true, true, true, false));

  const InspectedMessage& r = *records[0];
  EXPECT_EQ(r.field(78)->u(), 2563u);  // (12.5 + 500) * 5
  EXPECT_EQ(r.field(73)->u(), 3235u);  // 3.2345 m/s in mm/s, half away from zero
  EXPECT_EQ(r.field(3)->u(), 140u);
  EXPECT_EQ(r.field(4)->u(), 90u);
  EXPECT_EQ(r.field(7)->u(), 250u);
  EXPECT_EQ(r.field(13)->s(), -4);  // -3.5 rounds away from zero
  // Base type 0x01 is a signed byte. An unsigned one would make -4 read back as 252.
  EXPECT_EQ(r.field(13)->base_type, 0x01);
}

// Values at the edges that the writer must accept, with what lands in the record.
struct EdgeValue {
  const char* label;
  // Changes one value of a point that is otherwise valid, at latitude 0, longitude 0 and kFitAt0,
  // so a failure points at that value.
  std::function<void(TrackPoint&)> set;
  std::uint8_t field;
  std::int64_t expected;  // signed fields compare as signed
};

class FitWriterEdgeValue : public ::testing::TestWithParam<EdgeValue> {};

TEST_P(FitWriterEdgeValue, IsWrittenAsExpected) {
  TrackPoint p = point(0.0, 0.0, at(0));
  GetParam().set(p);
  const InspectedFile f = write_and_inspect(track({segment({p})}));
  const auto records = messages_of(f, kRecord);
  ASSERT_EQ(records.size(), 1u);
  const auto* field = records[0]->field(GetParam().field);
  // A channel the writer left out has no field in the record, so this must stop the test before
  // the pointer is used.
  ASSERT_NE(field, nullptr);
  // 0x01 is a signed byte and 0x85 a signed 32-bit number. Without the distinction, longitude -180
  // would read as 2147483648 instead of -2147483648.
  const bool is_signed = field->base_type == 0x01 || field->base_type == 0x85;
  EXPECT_EQ(is_signed ? field->s() : static_cast<std::int64_t>(field->u()), GetParam().expected);
}

// FIT reserves the largest value of a type to mean "no value", so the accepted range ends one
// below it: 254 for a byte, 65534 for 16 bits, 126 for a signed byte and 2147483646 for a signed
// 32-bit position. Longitude 180 would be 2^31, which does not fit, and is written as the same
// meridian at -2^31. Elevation -500 becomes (-500 + 500) * 5 = 0, the lowest stored value. The
// labels become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitWriterEdgeValue,
    ::testing::Values(
        EdgeValue{"lon_180_is_minus_180", [](TrackPoint& p) { p.lon = 180.0; }, 1, -2147483648LL},
        EdgeValue{"lon_minus_180", [](TrackPoint& p) { p.lon = -180.0; }, 1, -2147483648LL},
        EdgeValue{"lat_90", [](TrackPoint& p) { p.lat = 90.0; }, 0, 1073741824},
        EdgeValue{"lat_minus_90", [](TrackPoint& p) { p.lat = -90.0; }, 0, -1073741824},
        EdgeValue{"lon_just_below_180_capped", [](TrackPoint& p) { p.lon = 179.99999999999; }, 1, 2147483646},
        EdgeValue{"elevation_minus_500", [](TrackPoint& p) { p.elevation = -500.0; }, 78, 0},
        EdgeValue{"heart_rate_254", [](TrackPoint& p) { p.heart_rate = 254; }, 3, 254},
        EdgeValue{"cadence_0", [](TrackPoint& p) { p.cadence = 0; }, 4, 0},
        EdgeValue{"power_65534", [](TrackPoint& p) { p.power = 65534; }, 7, 65534},
        EdgeValue{"temperature_126_4", [](TrackPoint& p) { p.temperature = 126.4; }, 13, 126},
        EdgeValue{"temperature_minus_128_4", [](TrackPoint& p) { p.temperature = -128.4; }, 13, -128},
        EdgeValue{"speed_zero", [](TrackPoint& p) { p.speed = 0.0; }, 73, 0},
        EdgeValue{"subsecond_time_dropped", [](TrackPoint& p) { p.time = at(0, 999999999); }, 253, kFitAt0}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Tracks the writer must refuse, with the one message it gives.
struct Refusal {
  const char* label;
  // A function rather than a track, so each track is built inside the test that uses it.
  std::function<Track()> make;
  std::string message;
};

// Expected even when an earlier pair of points is out of order: times 5, 1 and none give this
// message, not kOrder.
constexpr const char* kNoTime = "FIT activity export requires a timestamp on every point. Export as GPX instead.";
// The last accepted second, 2126-02-06T06:28:14, is 4294967294. One second later would be
// 0xFFFFFFFF, which FIT keeps for a missing value. A bad date is also reported ahead of a missing
// time on a later point, since points are taken in order.
constexpr const char* kDateRange = "A timestamp is outside the FIT date range";
// Order is judged on whole seconds and across segment breaks. 3.0000001 s followed by 2.9 s
// becomes 3 and then 2, so it is refused although the real step back is only a tenth of a second.
constexpr const char* kOrder = "FIT activity export requires timestamps in chronological order";
constexpr const char* kBadPosition = "A track point has invalid GPS coordinates";
// The field size is one byte, so at most 255, and the terminating zero takes one of those. A zero
// inside the name would end it early for a reader.
constexpr const char* kBadName = "FIT names must be at most 254 UTF-8 bytes and contain no null characters";
constexpr const char* kTemperature = "Temperature is outside the FIT range";

// The starting point is valid, so whatever refusal follows comes from what set changed.
Track one_point_with(const std::function<void(TrackPoint&)>& set) {
  TrackPoint p = point(0.0, 0.0, at(0));
  set(p);
  return track({segment({p})});
}

// Takes a std::string so that a name holding a zero byte arrives whole; the caller has to build it
// with an explicit length.
Track named(std::string name) {
  Track t = track({segment({point(0.0, 0.0, at(0))})});
  t.metadata.name = std::move(name);
  return t;
}

// Limits apply to the scaled and rounded number. Elevation -500.2 gives (-0.2) * 5 = -1, below
// zero; temperature 126.5 rounds to 127, the reserved value, and -128.5 to -129. Totals have
// limits too: 1989-12-31 to 1990-03-01 is 60 days, or 5,184,000,000 ms, and an unsigned 32-bit
// field ends at 4,294,967,295, a little under 50 days.
std::vector<Refusal> refusals() {
  return {
      {"no_segments", [] { return Track{}; }, "Cannot export an empty track as FIT"},
      {"only_empty_segments", [] { return track({segment({}), segment({})}); }, "Cannot export an empty track as FIT"},
      {"third_point_untimed_beats_disorder",
       [] { return track({segment({point(0, 0, at(5)), point(0, 0, at(1)), point(0, 0)})}); }, kNoTime},
      {"untimed_in_later_segment",
       [] { return track({segment({point(0, 0, at(0))}), segment({point(0, 0)})}); }, kNoTime},
      {"one_second_before_fit_epoch",
       [] { return track({segment({point(0, 0, utc(1989, 12, 30, 23, 59, 59))})}); }, kDateRange},
      {"last_fit_second_plus_one",
       [] { return track({segment({point(0, 0, utc(2126, 2, 6, 6, 28, 15))})}); }, kDateRange},
      {"date_range_before_missing_time",
       [] { return track({segment({point(0, 0, utc(1970, 1, 1)), point(0, 0)})}); }, kDateRange},
      {"one_whole_second_back",
       [] { return track({segment({point(0, 0, at(3, 100)), point(0, 0, at(2, 900000000))})}); }, kOrder},
      {"backwards_across_segments",
       [] { return track({segment({point(0, 0, at(3))}), segment({point(0, 0, at(2))})}); }, kOrder},
      {"name_of_255_bytes", [] { return named(std::string(255, 'n')); }, kBadName},
      {"name_with_nul", [] { return named(std::string("a\0b", 3)); }, kBadName},
      {"name_before_coordinates",
       [] {
         // Breaks two rules at once to pin the order of checks: the name is reported before the
         // bad latitude.
         Track t = named(std::string(255, 'n'));
         t.segments[0].points[0].lat = kNaN;
         return t;
       },
       kBadName},
      {"latitude_past_90", [] { return one_point_with([](TrackPoint& p) { p.lat = 90.0000001; }); }, kBadPosition},
      {"longitude_past_minus_180",
       [] { return one_point_with([](TrackPoint& p) { p.lon = -180.0000001; }); }, kBadPosition},
      {"latitude_nan", [] { return one_point_with([](TrackPoint& p) { p.lat = kNaN; }); }, kBadPosition},
      {"longitude_infinite", [] { return one_point_with([](TrackPoint& p) { p.lon = kInf; }); }, kBadPosition},
      {"coordinates_before_channels",
       [] {
         // Both the latitude and the heart rate are out of range; the position must be the one
         // reported.
         return one_point_with([](TrackPoint& p) {
           p.lat = 91.0;
           p.heart_rate = 300;
         });
       },
       kBadPosition},
      {"elevation_below_minus_500_1",
       [] { return one_point_with([](TrackPoint& p) { p.elevation = -500.2; }); }, "elevation is outside the FIT range"},
      {"elevation_nan", [] { return one_point_with([](TrackPoint& p) { p.elevation = kNaN; }); },
       "elevation is outside the FIT range"},
      {"elevation_huge", [] { return one_point_with([](TrackPoint& p) { p.elevation = 1e12; }); },
       "elevation is outside the FIT range"},
      {"speed_negative", [] { return one_point_with([](TrackPoint& p) { p.speed = -0.001; }); },
       "speed is outside the FIT range"},
      {"speed_infinite", [] { return one_point_with([](TrackPoint& p) { p.speed = kInf; }); },
       "speed is outside the FIT range"},
      {"heart_rate_255", [] { return one_point_with([](TrackPoint& p) { p.heart_rate = 255; }); },
       "heart rate is outside the FIT range (0\xE2\x80\x93" "254)"},
      {"cadence_255", [] { return one_point_with([](TrackPoint& p) { p.cadence = 255; }); },
       "cadence is outside the FIT range (0\xE2\x80\x93" "254)"},
      {"power_65535", [] { return one_point_with([](TrackPoint& p) { p.power = 65535; }); },
       "Power is outside the FIT range"},
      {"temperature_126_5", [] { return one_point_with([](TrackPoint& p) { p.temperature = 126.5; }); }, kTemperature},
      {"temperature_minus_128_5",
       [] { return one_point_with([](TrackPoint& p) { p.temperature = -128.5; }); }, kTemperature},
      {"temperature_nan", [] { return one_point_with([](TrackPoint& p) { p.temperature = kNaN; }); }, kTemperature},
      {"temperature_minus_infinity",
       [] { return one_point_with([](TrackPoint& p) { p.temperature = -kInf; }); }, kTemperature},
      {"temperature_huge", [] { return one_point_with([](TrackPoint& p) { p.temperature = 1e300; }); }, kTemperature},
      {"channels_in_field_order",
       [] {
         // Three bad channels in one point: the first in field order gives the message, so speed
         // wins over heart rate and temperature.
         return one_point_with([](TrackPoint& p) {
           p.speed = -1.0;
           p.heart_rate = 255;
           p.temperature = kNaN;
         });
       },
       "speed is outside the FIT range"},
      {"distance_past_uint32_centimetres",
       [] {
         // Three half-circumferences are about 60,000 km; the field holds 42,949 km.
         return track({segment({point(0, 0, at(0)), point(0, 180, at(1)), point(0, 0, at(2)), point(0, 180, at(3))})});
       },
       "distance is outside the FIT range"},
      {"elapsed_time_past_uint32_milliseconds",
       [] { return track({segment({point(0, 0, utc(1989, 12, 31))}), segment({point(0, 0, utc(1990, 3, 1))})}); },
       "elapsed time is outside the FIT range"},
  };
}

class FitWriterRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FitWriterRefusal, FailsWithItsMessageAndNoBytes) {
  const Result<std::string> written = write_fit(GetParam().make());
  ASSERT_FALSE(written.ok());
  // Compares the whole error, so the message must match to the letter and the error must be an
  // export error. Rewording a message in the writer means changing this table too.
  EXPECT_EQ(written.error(), AppError::export_error(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Cases, FitWriterRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(FitWriter, TimestampsAtTheEdgesOfTheFitRangePass) {
  // Each limit gets a track of its own, since one track spanning both would exceed the elapsed
  // time range. The fraction .999999999 must be cut off: rounding it up would give 4294967295, the
  // reserved value.
  const std::pair<TimeValue, std::uint64_t> cases[] = {{utc(1989, 12, 31), 0u},
                                                       {utc(2126, 2, 6, 6, 28, 14, 999999999), 4294967294u}};
  for (const auto& [time, expected] : cases) {
    const InspectedFile f = write_and_inspect(track({segment({point(0, 0, time)})}));
    const auto records = messages_of(f, kRecord);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->field(253)->u(), expected);
  }
}

// One FIT timestamp per point, in order; or the error of the first point without a usable time.
Result<std::vector<std::uint32_t>> to_fit_timestamps(const std::vector<const TrackPoint*>& points) {
  std::vector<std::uint32_t> out;
  for (const TrackPoint* p : points) {
    Result<std::uint32_t> t = to_fit_timestamp(*p);
    // The stamps gathered so far are dropped. In the bad track of the next test, the second
    // point's missing time is returned and the 1970 date after it is never looked at.
    if (!t) return t.error();
    out.push_back(*t);
  }
  return out;
}

TEST(FitWriter, PointListRefersToEveryPointInOrderAndItsStampsStopAtTheFirstBadOne) {
  const Track t = track({segment({point(0, 0, at(4)), point(0, 0, at(2, 500000000))}), segment({}),
                         segment({point(0, 0, at(9))})});
  const std::vector<const TrackPoint*> points = collect_point_refs(t);
  // Compares addresses, which shows that the list points into the track instead of at copies. The
  // track must therefore outlive the list. The empty segment adds nothing.
  EXPECT_THAT(points, ElementsAre(&t.segments[0].points[0], &t.segments[0].points[1], &t.segments[2].points[0]));
  EXPECT_TRUE(collect_point_refs(Track{}).empty());
  // Disorder is write_fit's check, not the stamps'.
  EXPECT_THAT(to_fit_timestamps(points).value(), ElementsAre(kFitAt0 + 4, kFitAt0 + 2, kFitAt0 + 9));

  const Track bad = track({segment({point(0, 0, at(1)), point(0, 0), point(0, 0, utc(1970, 1, 1))})});
  const Result<std::vector<std::uint32_t>> stamps = to_fit_timestamps(collect_point_refs(bad));
  ASSERT_FALSE(stamps.ok());
  EXPECT_EQ(stamps.error(), AppError::export_error(kNoTime));
}

// Fractions .7 and .2 of the same second both become kFitAt0. Equal stamps are allowed, so this
// step back in time is not refused.
TEST(FitWriter, PointsWithinOneWholeSecondAreInOrderWhateverTheirFractions) {
  const InspectedFile f =
      write_and_inspect(track({segment({point(0, 0, at(0, 700000000)), point(0, 0, at(0, 200000000))})}));
  const auto records = messages_of(f, kRecord);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->field(253)->u(), kFitAt0);
  EXPECT_EQ(records[1]->field(253)->u(), kFitAt0);
}

struct SportCase {
  // Absent and empty are separate cases, though both map to 0, 0.
  std::optional<std::string> activity_type;
  std::uint8_t sport;
  std::uint8_t sub_sport;
};

class FitWriterSport : public ::testing::TestWithParam<SportCase> {};

// The sport message and the session each carry the pair under their own field numbers, 0 and 1
// against 5 and 6, and the two must not disagree.
TEST_P(FitWriterSport, ActivityTypeMapsToSportAndSubSportInBothMessages) {
  Track t = track({segment({point(0, 0, at(0))})});
  t.metadata.activity_type = GetParam().activity_type;
  const InspectedFile f = write_and_inspect(t);
  const InspectedMessage& sport = *messages_of(f, kSport).at(0);
  EXPECT_EQ(sport.field(0)->u(), GetParam().sport);
  EXPECT_EQ(sport.field(1)->u(), GetParam().sub_sport);
  const InspectedMessage& session = *messages_of(f, kSession).at(0);
  EXPECT_EQ(session.field(5)->u(), GetParam().sport);
  EXPECT_EQ(session.field(6)->u(), GetParam().sub_sport);
}

// Matching ignores case but not spaces: "RUNNING" is sport 1, while " Run" and "Run " fall back to
// 0, 0 like any name the table does not know. E-bike and virtual rides stay sport 2 and differ
// only in the sub-sport.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitWriterSport,
    ::testing::Values(SportCase{"Run", 1, 0}, SportCase{"RUNNING", 1, 0}, SportCase{"Ride", 2, 0},
                      SportCase{"cycling", 2, 0}, SportCase{"E-Bike Ride", 2, 28}, SportCase{"virtual ride", 2, 58},
                      SportCase{"Walk", 11, 0}, SportCase{"Walking", 11, 0}, SportCase{"Hike", 17, 0},
                      SportCase{"hiking", 17, 0}, SportCase{"Swim", 5, 0}, SportCase{"swimming", 5, 0},
                      SportCase{"Ski", 13, 0}, SportCase{"SKIING", 13, 0}, SportCase{" Run", 0, 0},
                      SportCase{"Run ", 0, 0}, SportCase{"Other", 0, 0}, SportCase{"", 0, 0},
                      SportCase{std::nullopt, 0, 0}));

// An absent name leaves field 3 out, whereas an empty one writes it as a single zero byte. The
// longest allowed name, 254 bytes, fills the field to 255 with its terminator.
TEST(FitWriter, SportMessageCarriesTheNameOnlyWhenTheTrackHasOne) {
  Track t = track({segment({point(0, 0, at(0))})});
  EXPECT_THAT(messages_of(write_and_inspect(t), kSport).at(0)->numbers(), ElementsAre(0, 1));
  t.metadata.name = "";
  // Kept in a variable because two statements read through pointers into it.
  const InspectedFile empty_name = write_and_inspect(t);
  ASSERT_THAT(messages_of(empty_name, kSport).at(0)->numbers(), ElementsAre(0, 1, 3));
  EXPECT_EQ(messages_of(empty_name, kSport).at(0)->field(3)->bytes, std::string(1, '\0'));
  t.metadata.name = std::string(254, 'n');
  EXPECT_EQ(messages_of(write_and_inspect(t), kSport).at(0)->field(3)->bytes.size(), 255u);
}

// The points are at seconds 7 and 9, so a writer taking the last timestamp, or a clock, would be
// caught.
TEST(FitWriter, FileIdAndDeviceInfoCarryTheFirstTimestamp) {
  const InspectedFile f = write_and_inspect(track({segment({point(0, 0, at(7)), point(0, 0, at(9))})}));
  const InspectedMessage& file_id = f.messages.at(0);
  ASSERT_EQ(file_id.global, kFileId);
  EXPECT_EQ(file_id.field(0)->u(), 4u);
  EXPECT_EQ(file_id.field(1)->u(), 255u);
  EXPECT_EQ(file_id.field(2)->u(), 0u);
  EXPECT_EQ(file_id.field(4)->u(), kFitAt0 + 7);
  const InspectedMessage& device = f.messages.at(1);
  EXPECT_EQ(device.field(253)->u(), kFitAt0 + 7);
  EXPECT_EQ(device.field(27)->bytes, std::string("Kestrimondal", 13));
}

struct SemicircleCase {
  double degrees;
  std::int32_t expected;
};

// One semicircle is 180 / 2^31 degrees. Converting a double that does not fit an int32 is
// undefined in C++, so the function has to bound the value before the cast. write_fit refuses NaN
// and infinite coordinates itself, so those rows are reached only by calling the function
// directly.
TEST(FitWriter, SemicirclesRoundHalfAwayAndNeverOverflow) {
  const SemicircleCase cases[] = {
      {0.0, 0},
      {45.0, 536870912},
      {-45.0, -536870912},
      {180.0, std::numeric_limits<std::int32_t>::min()},
      {-180.0, std::numeric_limits<std::int32_t>::min()},
      {179.99999999999, 2147483646},                          // rounds to 2^31, capped
      {180.0 / 2147483648.0 * 0.5, 1},                        // half a semicircle rounds away
      {-180.0 / 2147483648.0 * 0.5, -1},                      //
      {1e300, 2147483646},                                    // saturates instead of overflowing
      {-1e300, std::numeric_limits<std::int32_t>::min()},     //
      {kInf, 2147483646},                                     //
      {kNaN, 0},                                              //
  };
  for (const SemicircleCase& c : cases) EXPECT_EQ(to_semicircles(c.degrees), c.expected) << c.degrees;
}

// The writer's own rounding stands in for std::round, so it must give the same bits everywhere:
// at halves and just beside them, at the edges of 2^52 and 2^53, for zeros, tiny, huge and
// non-finite numbers, and for many values of every magnitude.
TEST(FitWriter, ItsRoundingGivesStdRoundsBitsForEveryKindOfNumber) {
  // Compares bits because == treats 0.0 and -0.0 as equal, and std::round keeps the sign of zero.
  // For NaN any NaN will do, as its bits are not part of the promise.
  const auto same_bits = [](double x) {
    const double got = fit::round_half_away(x);
    const double want = std::round(x);
    if (std::isnan(want)) return std::isnan(got);
    return std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
  };
  // From 2^52 on a double has no fraction left, so two52 - 0.5 is the largest value with a half to
  // round.
  const double two52 = 4503599627370496.0;
  // 0.49999999999999994 is the double just below a half: adding 0.5 to it gives exactly 1.0, so
  // rounding by adding a half and taking the floor would return 1 instead of 0.
  std::vector<double> cases = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                               std::nextafter(0.5, 1.0), std::nextafter(1.5, 1.0), 1e-310, -1e-310,
                               std::numeric_limits<double>::denorm_min(), two52 - 0.5, -(two52 - 0.5), two52 - 1.5,
                               two52, two52 + 1.0, 2 * two52 + 2.0, 9.3e18, -9.3e18, 1e300, -1e300, kInf, -kInf, kNaN,
                               2147483647.5, -2147483648.5, 4294967294.5, 4294967295.49999};
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200000; ++i) {
    // Scales from 2^-60 to 2^59; the 53 random bits in the next line then spread x over half of
    // that scale on either side of zero.
    const double magnitude = std::ldexp(1.0, static_cast<int>(rng() % 120) - 60);
    const double x = (static_cast<double>(rng() >> 11) / 9007199254740992.0 - 0.5) * magnitude;
    cases.push_back(x);
    // Adds an exact half near x, which random values would almost never hit. For the largest x the
    // half is lost to precision and the case is simply a whole number.
    cases.push_back(std::floor(x) + 0.5);
  }
  // Hexadecimal output shows the exact double that failed, where the default decimal form would
  // round it.
  for (const double x : cases) ASSERT_TRUE(same_bits(x)) << std::hexfloat << x;
}

// What is told early is the file as it ends up: stretches in order from the end of the header,
// without gaps, byte for byte the same as the returned file, which adds the rest.
TEST(FitWriter, StretchesToldEarlyAreTheFinishedFileInOrder) {
  // Long enough that the writer hands over at least two stretches, which is checked below; with
  // fewer, the order between stretches would go untested.
  const Track t = test::long_track(400000);
  struct Collect final : StretchSink {
    std::string told;
    // The header is not told early, as it holds the data size, which is known only once everything
    // is written. The first stretch must therefore start right behind it.
    std::uint64_t next = fit::kHeaderSize;
    int stretches = 0;
    bool in_order = true;
    void store(std::uint64_t offset, std::string_view bytes) override {
      // Once false it stays false, so a gap or overlap is still seen when later stretches line up
      // again.
      in_order = in_order && offset == next;
      next = offset + bytes.size();
      // Copies the bytes, so the comparison after the write does not depend on the view still
      // being valid.
      told.append(bytes);
      ++stretches;
    }
  } collect;
  const Result<std::string> bytes = write_fit(t, &collect);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message();
  EXPECT_TRUE(collect.in_order);
  EXPECT_GE(collect.stretches, 2);
  // Some of the file must be left for the returned bytes alone: the end is not told early.
  ASSERT_LT(collect.next, bytes->size());
  EXPECT_TRUE(bytes->compare(fit::kHeaderSize, collect.told.size(), collect.told) == 0);
  EXPECT_TRUE(*bytes == *write_fit(t)) << "telling changes no byte";
}

// A large track has the legs of its last points measured on the side; every record's distance
// must still be the running sum of the legs before it, with no leg across a segment break. The
// side's share of these segments (70,000, 1 and 90,000 points) begins inside the last one.
TEST(FitWriter, DistancesOfALargeTrackAreTheRunningSumOfItsLegs) {
  Track t;
  for (const std::size_t size : {70000u, 1u, 90000u}) {
    TrackSegment& s = t.segments.emplace_back();
    // The new segment is still empty, so this counts the points of the earlier ones. It keeps
    // positions and times running on over the breaks. The reference s stays valid while only its
    // own points grow.
    const std::size_t before = count_points(t);
    for (std::size_t i = 0; i < size; ++i) {
      const double k = static_cast<double>(before + i);
      // The sine makes the legs differ in length, so a leg that is skipped, doubled or out of
      // place shows up in the sum.
      s.points.push_back(point(45.0 + k * 1e-5, 7.0 + std::sin(k * 1e-3) * 1e-3, at(0).plus_seconds(static_cast<std::int64_t>(before + i)).value()));
    }
  }
  const InspectedFile f = write_and_inspect(t);
  const auto records = messages_of(f, kRecord);
  ASSERT_EQ(records.size(), count_points(t));
  double sum = 0.0;
  // k runs over the records of the whole track while i starts again in each segment; i > 0 is what
  // leaves out the leg across a break.
  std::size_t k = 0;
  std::size_t wrong = 0;
  for (const TrackSegment& s : t.segments) {
    for (std::size_t i = 0; i < s.points.size(); ++i, ++k) {
      if (i > 0) {
        sum += haversine_distance(kEarthRadiusMeters, s.points[i - 1].lon, s.points[i - 1].lat, s.points[i].lon,
                                  s.points[i].lat);
      }
      // The unrounded sum is rounded for each record. Rounding every leg to centimetres first
      // would let the errors pile up over 160,001 points. Mismatches are counted, so a fault gives
      // one failure rather than thousands.
      if (records[k]->field(5)->u() != static_cast<std::uint64_t>(std::round(sum * 100.0))) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace km
