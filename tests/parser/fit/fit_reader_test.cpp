/*
 * Feeds FIT files, mostly built in memory with the f:: builder, to read_fit and checks the error
 * text or the Track that comes back. Messages are plain strings, so a case is made by joining
 * them, framing them with f::file or activity(), and sometimes damaging a byte afterwards. Many
 * tests are tables of named cases run in one loop. The storage test relies on the global operator
 * new replaced below, which adds to a thread-local count that bytes_asked_to_read() resets and
 * switches on and off. Near the end, one test reads a file made by GPSBabel if it is installed,
 * and the last ones call the field helpers directly.
 */
#include "parser/fit/fit_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fit_test_builder.h"
#include "support/temp_folder.h"
#include "support/track_builders.h"

namespace km::test {

// What operator new is asked for on this thread while `counting` is set, in bytes.
thread_local bool counting = false;
// A running sum of requests: operator delete takes nothing off, so it measures the total asked for
// and not the peak in use.
thread_local std::size_t bytes_asked = 0;

}  // namespace km::test

// Out of line, so that the compiler never sees a new-expression's storage reach free().
[[gnu::noinline]] void* operator new(std::size_t size) {
  // Containers with the default allocator come through here, so growth inside read_fit is counted
  // even when the storage is freed again before it returns.
  if (km::test::counting) km::test::bytes_asked += size;
  // malloc(0) may return null, which would look like exhausted memory here, while operator new
  // must return a real pointer even for size 0. One byte is asked for instead.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Storage from the operator new above comes from malloc, so it must go back through free. The
// compiler may call either the plain or the sized form, so both are replaced.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace km {
namespace {

namespace f = test::fit;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// kTimer is an event, the other values on this line are event types. kTimer and kStart are both 0
// but go into different arguments of f::timer_event.
constexpr std::uint8_t kTimer = 0, kStart = 0, kStop = 1, kStopAll = 4, kStopDisable = 8, kStopDisableAll = 9;
constexpr std::uint8_t kRunning = 1, kCycling = 2, kWalking = 11;
constexpr std::uint8_t kIndoorCycling = 6;
constexpr std::uint8_t kFileSettings = 2, kFileCourse = 6;
constexpr const char* kNoPositions =
    "This FIT file has no records with valid GPS coordinates. Kestrimondal requires a GPS activity or course; "
    "indoor and sensor-only FIT files are not supported.";

const std::int64_t kT0 = 1714543200;  // 2024-05-01T06:00:00Z

// Puts a file id message in front of the records and frames the result, so a case needs to spell
// out only what it is about.
std::string activity(std::string_view records) { return f::file(f::file_id().both() + std::string(records)); }

// Points lie one second and 0.001 degrees of latitude apart, starting at 47.0. Each one carries
// its own definition, so the result can be joined with other messages in any order.
std::string points(int n, std::int64_t first = kT0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += f::record(47.0 + i * 0.001, 8.0, f::fit_time(first + i)).both();
  return s;
}

// A file that reads without error gives "<ok>", which matches none of the expected messages, so
// the test fails with a readable text. The kind of error is checked here for every caller.
std::string error_of(std::string_view bytes) {
  const auto r = read_fit(bytes);
  if (r.ok()) return "<ok>";
  EXPECT_EQ(r.error().kind(), AppError::Kind::ParseError);
  return r.error().message();
}

// Turns a track into its segment lengths, so one comparison checks both where the segments break
// and how many points were kept.
std::vector<std::size_t> segment_sizes(const Track& t) {
  std::vector<std::size_t> sizes;
  for (const auto& s : t.segments) sizes.push_back(s.points.size());
  return sizes;
}

// ---- Framing -------------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::string bytes;
  // Only the start of the expected text; what follows it, such as checksum values or a byte
  // offset, is left open.
  std::string message;
};

// Offsets in the messages count from the start of the file, so the first message after a 14-byte
// header is at byte 14. The checksum cases flip a single bit with XOR, which changes the byte
// whatever it held. The last case joins a settings file with an undefined local type and expects
// the decoding error, which must win over the complaint about the file type.
std::vector<ErrorCase> framing_cases() {
  const std::string sound = activity(points(2));
  // Swaps two header fields: ".FIT" goes to bytes 4 to 7, where the data size belongs, and a size
  // of 16 goes to bytes 8 to 11, where the signature belongs.
  std::string signature_moved = sound;
  signature_moved.replace(4, 4, ".FIT");
  // The explicit length is needed because the literal contains NUL bytes; without it only the
  // first byte would be used.
  signature_moved.replace(8, 4, "\x10\x00\x00\x00", 4);
  const std::string second = activity(points(3));
  // The cut is made before framing, so the header declares the shortened length. The frame is
  // therefore sound, and the error has to come from decoding the last record, which is three bytes
  // short.
  std::string cut_record = f::file_id().both() + points(1);
  cut_record.resize(cut_record.size() - 3);
  return {
      {"empty", "", "Empty FIT file"},
      {"eleven_bytes", sound.substr(0, 11), "Invalid FIT header"},
      {"header_size_13", f::set_byte(sound, 0, 13), "Invalid FIT header"},
      {"signature_at_4", signature_moved, "Invalid FIT header"},
      {"five_trailing_bytes", sound + "\x0e\x20\x34\x08\x00", "Invalid FIT header"},
      {"second_file_cut", sound + second.substr(0, 20), "Truncated FIT file: missing data or checksum"},
      {"crc_missing", sound.substr(0, sound.size() - 1), "Truncated FIT file: missing data or checksum"},
      {"record_past_data_end", f::file(cut_record), "Invalid FIT file: value error: FIT data overruns its declared length"},
      {"header_crc", f::set_byte(sound, 12, static_cast<std::uint8_t>(sound[12] ^ 1)),
       "Invalid FIT file: header CRC mismatch (stored 0x"},
      {"file_crc", f::set_byte(sound, sound.size() - 1, static_cast<std::uint8_t>(sound.back() ^ 1)),
       "Invalid FIT file: file CRC mismatch (stored 0x"},
      {"data_byte_flipped", f::set_byte(sound, 40, static_cast<std::uint8_t>(sound[40] ^ 0x10)),
       "Invalid FIT file: file CRC mismatch"},
      {"undefined_local_type", f::file(f::file_id().both() + f::record(1, 1).data(3)),
       "Invalid FIT file: a data message uses local message type 3, which has no definition, at byte 42"},
      {"unknown_byte_order", f::file(f::set_byte(f::file_id().both(), 2, 7)),
       "Invalid FIT file: a definition declares byte order 7, where FIT knows 0 (little-endian) and 1 "
       "(big-endian), at byte 14"},
      {"unknown_base_type", f::file(f::Msg(0).field(0, 0x1F, 4, 1).both()),
       "Invalid FIT file: a definition of message 0 gives field 0 the unknown base type 0x001F at byte 14"},
      {"sound_then_broken", sound + f::set_byte(second, second.size() - 1, 0),
       "Invalid FIT file: file CRC mismatch"},
      {"no_points", activity(""), kNoPositions},
      {"indoor", activity(f::Msg(20).u32(253, f::fit_time(kT0)).u8(3, 120).both()), kNoPositions},
      {"settings_file", f::file(f::file_id(kFileSettings).both() + points(1)),
       "FIT settings files do not contain a GPS activity or course"},
      {"decode_error_before_type_error",
       f::file(f::file_id(kFileSettings).both() + points(1) + f::record(1, 1).data(5)),
       "Invalid FIT file: a data message uses local message type 5"},
  };
}

TEST(FitReaderErrors, EachFailureHasItsMessage) {
  for (const ErrorCase& c : framing_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(error_of(c.bytes), StartsWith(c.message));
  }
}

// Type 4 passes, so the settings id is the first to be refused. The id after it must not change
// the message, and the valid point between them does not save the file.
TEST(FitReaderErrors, FirstBadFileTypeIsReported) {
  const std::string bytes = f::file(f::file_id(4).both() + points(1) + f::file_id(kFileSettings).both() +
                                    f::file_id(9).both());
  EXPECT_EQ(error_of(bytes), "FIT settings files do not contain a GPS activity or course");
}

TEST(FitReaderErrors, UnnamedOrInvalidFileTypePasses) {
  // 200 stands for a type without a name and 0xFF is the invalid value of a one-byte field.
  // Neither counts as a wrong type. The braces give every element the same type, which the
  // initializer list needs.
  for (const std::uint8_t type : {std::uint8_t{200}, std::uint8_t{0xFF}, kFileCourse}) {
    SCOPED_TRACE(static_cast<int>(type));
    const auto r = read_fit(f::file(f::file_id(type).both() + points(1)));
    ASSERT_TRUE(r.ok()) << r.error().message();
  }
}

// ---- Framing variants the writer never makes -------------------------------------------------

TEST(FitReaderFraming, HeadersAndChainsRead) {
  // One body goes into each kind of frame. A 12-byte header has no room for a checksum, and a
  // stored header checksum of zero is accepted as not given. The chain mixes both header sizes, so
  // each file's data must be found from its own header: 3 files of 3 points give 9.
  const std::string body = f::file_id().both() + points(3);
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t points;
  } cases[] = {
      {"fourteen_byte_header", f::file(body), 3},
      {"twelve_byte_header", f::file(body, {.header_size = 12}), 3},
      {"zero_header_crc", f::file(body, {.zero_header_crc = true}), 3},
      {"chain_of_three", f::file(body) + f::file(body, {.header_size = 12}) + f::file(body), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_fit(c.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(count_points(*r), c.points);
  }
}

// Definitions must be forgotten at each file boundary. If local type 2 survived from the first
// file, the second file's bare data record would decode and error_of() would return "<ok>".
TEST(FitReaderFraming, ChainedFilesResetDefinitions) {
  // The second file's data record refers to a local type that only the first file defined.
  const std::string first = f::file(f::file_id().both() + f::record(1, 1, 100).definition(2) + f::record(1, 1, 100).data(2));
  const std::string second = f::file(f::file_id().both() + f::record(2, 2, 200).data(2));
  EXPECT_THAT(error_of(first + second), StartsWith("Invalid FIT file: a data message uses local message type 2"));
}

// A file boundary is no segment break: 2 and 3 points give one segment of 5, in which index 2 is
// the second file's first point. The creator comes from the later file id, while the time stays
// that of the very first point.
TEST(FitReaderFraming, ChainedFilesFormOneTrack) {
  const std::string first = f::file(f::file_id(4, 1).both() + points(2, kT0));
  const std::string second = f::file(f::file_id(4, 255).both() + points(3, kT0 + 100));
  const auto r = read_fit(first + second);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(segment_sizes(*r), (std::vector<std::size_t>{5}));
  EXPECT_EQ(r->metadata.creator, "development");
  EXPECT_EQ(r->metadata.time, TimeValue::from_unix(kT0));
  EXPECT_EQ(r->segments[0].points[2].time, TimeValue::from_unix(kT0 + 100));
}

// ---- Segments ------------------------------------------------------------------------------

struct SegmentCase {
  const char* name;
  std::string records;
  std::vector<std::size_t> sizes;
  // How many records should be counted as having no usable position; 0 means that the property is
  // absent, not that it reads "0".
  std::size_t skipped;
};

// A record without a usable position ends the current segment, as do a timer stop of any listed
// type and a session. A timer start, a stop of another event and a lap do not. Breaks in a row, at
// the start or at the end must leave no empty segment: two skipped records and then a point give
// {1} with 2 skipped.
std::vector<SegmentCase> segment_cases() {
  const std::string p = f::record(47, 8, f::fit_time(kT0)).both();
  const std::string no_position = f::Msg(20).u32(253, f::fit_time(kT0)).both();
  // Only the latitude holds the invalid value of a signed 32-bit field; the longitude is good. One
  // bad half is enough to make the position unusable.
  const std::string invalid_position = f::Msg(20).u32(253, f::fit_time(kT0)).s32(0, 0x7FFFFFFF).s32(1, 100).both();
  // 2^30 semicircles are exactly 90 degrees, so this is the smallest latitude that is out of
  // range.
  const std::string lat_over = f::Msg(20).s32(0, (1 << 30) + 1).s32(1, 0).both();
  // A longitude past 180 degrees only fits a wider base type.
  const std::string lon_over = f::Msg(20).s32(0, 0).field(1, 0x8E, (std::uint64_t{1} << 31) + 1, 8).both();
  // The event defaults to the timer; passing another one builds a stop that must not break the
  // segment.
  const auto ev = [](std::uint8_t type, std::uint8_t event = kTimer) { return f::timer_event(type, event).both(); };
  const std::string session = f::Msg(18).e(5, kRunning).both();
  const std::string lap = f::Msg(19).u32(253, f::fit_time(kT0)).both();
  return {
      {"valid_missing_valid", p + no_position + p, {1, 1}, 1},
      {"invalid_sentinel_position", p + invalid_position + p, {1, 1}, 1},
      {"latitude_past_90", p + lat_over, {1}, 1},
      {"longitude_past_180", p + lon_over, {1}, 1},
      {"leading_skips_no_empty_segment", no_position + no_position + p, {1}, 2},
      {"timer_stop_all", p + p + ev(kStopAll) + p + p, {2, 2}, 0},
      {"double_stop", p + p + ev(kStopAll) + ev(kStopAll) + p + p, {2, 2}, 0},
      {"stop", p + ev(kStop) + p, {1, 1}, 0},
      {"stop_disable", p + ev(kStopDisable) + p, {1, 1}, 0},
      {"stop_disable_all", p + ev(kStopDisableAll) + p, {1, 1}, 0},
      {"timer_start", p + p + ev(kStart) + p + p, {4}, 0},
      {"stop_of_other_event", p + p + ev(kStopAll, 3) + p + p, {4}, 0},
      {"session", p + p + session + p + p, {2, 2}, 0},
      {"lap", p + p + lap + p + p, {4}, 0},
      {"trailing_stop", p + ev(kStopAll), {1}, 0},
  };
}

TEST(FitReaderSegments, BreaksAndSkips) {
  for (const SegmentCase& c : segment_cases()) {
    SCOPED_TRACE(c.name);
    const auto r = read_fit(activity(c.records));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(segment_sizes(*r), c.sizes);
    // The property is written only when something was skipped, so a file without skipped records
    // must not have the key at all.
    const auto it = r->metadata.properties.find(kFitSkippedRecordsProperty);
    if (c.skipped == 0) {
      EXPECT_EQ(it, r->metadata.properties.end());
    } else {
      ASSERT_NE(it, r->metadata.properties.end());
      EXPECT_EQ(it->second, std::to_string(c.skipped));
    }
  }
}

// The limit itself is valid: 2^30 * 180 / 2^31 is exactly 90, so the results can be compared
// without a tolerance. One semicircle more is skipped, as the latitude_past_90 case shows.
TEST(FitReaderSegments, LatitudeOfTwoToThirtySemicirclesIsNinetyDegrees) {
  const auto r = read_fit(activity(f::Msg(20).s32(0, 1 << 30).s32(1, -(1 << 30)).both()));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->segments[0].points[0].lat, 90.0);
  EXPECT_EQ(r->segments[0].points[0].lon, -90.0);
}

// ---- Storage -------------------------------------------------------------------------------

std::size_t bytes_asked_to_read(std::string_view file, Track& out) {
  // Counting covers the read_fit call alone. It is switched off before the expectation and the
  // move, so that storage used by the test framework does not enter the sum.
  test::bytes_asked = 0;
  test::counting = true;
  auto r = read_fit(file);
  test::counting = false;
  EXPECT_TRUE(r.ok()) << r.error().message();
  if (r.ok()) out = std::move(r).value();
  return test::bytes_asked;
}

// Every unusable position closes a segment. A file whose usable and unusable positions alternate
// asks for storage in proportion to its records, within a few times a plain file of as many: a
// segment that reserved room for the rest of the file would make it grow with their square.
TEST(FitReaderStorage, AlternatingUsablePositionsCostAsAPlainFileDoes) {
  constexpr int kRecords = 4000;
  const f::Msg usable = f::record(47.0, 8.0, f::fit_time(kT0));
  // Must have the same fields in the same order and widths as usable, because both files below
  // carry only usable's definition. That also keeps the two files equally long.
  const f::Msg unusable = f::Msg(20).u32(253, f::fit_time(kT0)).s32(0, 0x7FFFFFFF).s32(1, 0x7FFFFFFF);
  std::string plain = usable.definition();
  std::string alternating = usable.definition();
  for (int i = 0; i < kRecords; ++i) {
    plain += usable.data();
    alternating += i % 2 == 0 ? usable.data() : unusable.data();
  }
  Track plain_track, alternating_track;
  const std::size_t plain_bytes = bytes_asked_to_read(activity(plain), plain_track);
  const std::size_t alternating_bytes = bytes_asked_to_read(activity(alternating), alternating_track);
  // Braces make a vector with the single element 4000: one segment holding every point. The
  // parentheses in the next check make 2000 elements of value 1: a segment for each usable point.
  EXPECT_EQ(segment_sizes(plain_track), std::vector<std::size_t>{kRecords});
  EXPECT_EQ(segment_sizes(alternating_track), std::vector<std::size_t>(kRecords / 2, 1));
  EXPECT_EQ(alternating_track.metadata.properties.at(kFitSkippedRecordsProperty), std::to_string(kRecords / 2));
  // If each of the 2000 segments reserved room for all records still to come, they would ask for
  // about 4 million points in total, against 4000 in the plain file. A factor of 3 leaves room for
  // the cost of many small vectors but not for that.
  EXPECT_LT(alternating_bytes, 3 * plain_bytes) << "plain: " << plain_bytes;
}

// ---- Point channels ------------------------------------------------------------------------

Track one_point(const f::Msg& record) {
  // Returns an empty track on failure, so callers must check for a segment, or use at(), before
  // they look at the point.
  auto r = read_fit(activity(record.both()));
  EXPECT_TRUE(r.ok()) << r.error().message();
  return r.ok() ? std::move(r).value() : Track{};
}

// Latitude 0 and longitude 0 are a valid position, so the point is kept and only the channel under
// test varies. It has no timestamp, which a point does not need.
f::Msg at_origin() { return f::Msg(20).s32(0, 0).s32(1, 0); }

TEST(FitReaderChannels, AllChannelsInProfileUnits) {
  const Track t = one_point(f::record(47.5, -122.25, f::fit_time(kT0))
                                .u16(2, 2500)        // altitude (0 m + 500) * 5, superseded below
                                .u32(78, 3000)       // enhanced_altitude: 100 m
                                .u8(3, 150)          // heart_rate
                                .u8(4, 90)           // cadence
                                .u16(7, 250)         // power
                                .s8(13, -5)          // temperature
                                .u32(73, 5250));     // enhanced_speed: 5.25 m/s
  const TrackPoint& p = t.segments.at(0).points.at(0);
  // Positions are stored in whole semicircles of about 8.4e-8 degrees, so rounding can shift a
  // value by half of that, which is less than the tolerance.
  EXPECT_NEAR(p.lat, 47.5, 1e-7);
  EXPECT_NEAR(p.lon, -122.25, 1e-7);
  EXPECT_EQ(p.time, TimeValue::from_unix(kT0));
  EXPECT_EQ(p.elevation, 100.0);
  EXPECT_EQ(p.heart_rate, 150);
  EXPECT_EQ(p.cadence, 90);
  EXPECT_EQ(p.power, 250);
  EXPECT_EQ(p.temperature, -5.0);
  EXPECT_EQ(p.speed, 5.25);
  // The altitude that lost to the enhanced one must not turn up as an extension either.
  EXPECT_TRUE(p.unknown_extensions.empty());
}

// Raw altitudes become raw / 5 - 500 metres, so 2600 gives 20 and 5000 gives 500. Raw speeds are
// divided by 1000, so 1500 gives 1.5. The enhanced field comes first, then the legacy one, and for
// speed the compressed field last, whatever their order in the message. The next source is used
// only if the one before is missing or holds its type's invalid value.
TEST(FitReaderChannels, LegacyAndOutOfRangeValues) {
  struct Case {
    const char* name;
    f::Msg record;
    std::optional<double> elevation, speed;
    // A heart rate must be one whole number that fits 16 bits: 0 and 65535 count, while 72.5,
    // 70000 and an array do not. Only the first field of that number is looked at, so an invalid
    // first one hides a good second one.
    std::optional<std::uint16_t> heart_rate;
  } cases[] = {
      {"altitude_only", at_origin().u16(2, 2600), 20.0, std::nullopt, std::nullopt},
      {"invalid_enhanced_altitude_falls_back", at_origin().u32(78, 0xFFFFFFFF).u16(2, 2600), 20.0, std::nullopt,
       std::nullopt},
      {"enhanced_altitude_wins", at_origin().u16(2, 2600).u32(78, 5000), 500.0, std::nullopt, std::nullopt},
      {"speed_only", at_origin().u16(6, 1500), std::nullopt, 1.5, std::nullopt},
      {"enhanced_speed_wins", at_origin().u16(6, 1500).u32(73, 2500), std::nullopt, 2.5, std::nullopt},
      // 12 bits of speed in 1/100 m/s (0x0C8 = 200 = 2 m/s), then 12 bits of distance.
      {"compressed_speed_distance", at_origin().raw(8, f::kByte, "\xC8\x50\x01"), std::nullopt, 2.0, std::nullopt},
      {"compressed_after_enhanced", at_origin().u32(73, 2500).raw(8, f::kByte, "\xC8\x50\x01"), std::nullopt, 2.5,
       std::nullopt},
      {"heart_rate_zero", at_origin().u8(3, 0), std::nullopt, std::nullopt, 0},
      {"heart_rate_invalid", at_origin().u8(3, 0xFF), std::nullopt, std::nullopt, std::nullopt},
      {"heart_rate_fractional", at_origin().f32(3, 72.5f), std::nullopt, std::nullopt, std::nullopt},
      {"heart_rate_70000", at_origin().u32(3, 70000), std::nullopt, std::nullopt, std::nullopt},
      {"heart_rate_65535_as_uint32", at_origin().u32(3, 65535), std::nullopt, std::nullopt, 65535},
      {"heart_rate_array", at_origin().raw(3, f::kUint8, "\x50\x51"), std::nullopt, std::nullopt, std::nullopt},
      {"first_heart_rate_counts", at_origin().u8(3, 0xFF).u8(3, 80), std::nullopt, std::nullopt, std::nullopt},
      {"altitude_as_text", at_origin().str(2, "high"), std::nullopt, std::nullopt, std::nullopt},
      {"speed_field_beside_compressed", at_origin().raw(8, f::kByte, "\xC8\x50\x01").u16(6, 1500), std::nullopt, 1.5,
       std::nullopt},
      {"invalid_enhanced_speed_falls_back_to_compressed",
       at_origin().u32(73, 0xFFFFFFFF).raw(8, f::kByte, "\xC8\x50\x01"), std::nullopt, 2.0, std::nullopt},
      {"invalid_compressed", at_origin().raw(8, f::kByte, "\xFF\xFF\xFF"), std::nullopt, std::nullopt, std::nullopt},
      // An array is no number, but not invalid either: it still supersedes the legacy fields.
      {"enhanced_arrays_supersede", at_origin().u16(2, 2600).u16(6, 1500).raw(78, f::kUint32, f::le(1, 4) + f::le(2, 4))
           .raw(73, f::kUint32, f::le(1, 4) + f::le(2, 4)),
       std::nullopt, std::nullopt, std::nullopt},
      {"big_endian_legacy", f::Msg(20, true).s32(0, 0).s32(1, 0).u16(2, 2600).u16(6, 1500), 20.0, 1.5, std::nullopt},
      // Whichever way an enhanced field is read, only its invalid value lets the legacy field through.
      {"signed_invalid_enhanced_falls_back", at_origin().s32(78, 0x7FFFFFFF).u16(2, 2600).s32(73, 0x7FFFFFFF).u16(6, 1500),
       20.0, 1.5, std::nullopt},
      {"signed_enhanced_wins", at_origin().u16(2, 2600).s32(78, 5000).u16(6, 1500).s32(73, 2500), 500.0, 2.5,
       std::nullopt},
      {"big_endian_invalid_enhanced_falls_back",
       f::Msg(20, true).s32(0, 0).s32(1, 0).u32(78, 0xFFFFFFFF).u16(2, 2600).u32(73, 0xFFFFFFFF).u16(6, 1500), 20.0, 1.5,
       std::nullopt},
      {"big_endian_enhanced_wins", f::Msg(20, true).s32(0, 0).s32(1, 0).u16(2, 2600).u32(78, 5000).u16(6, 1500)
           .u32(73, 2500),
       500.0, 2.5, std::nullopt},
      // A float NaN is no number, but not the invalid value either: it still supersedes.
      {"nan_float_enhanced_supersedes",
       at_origin().u16(2, 2600).f32(78, std::numeric_limits<float>::quiet_NaN()).u16(6, 1500)
           .f32(73, std::numeric_limits<float>::quiet_NaN()),
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Track t = one_point(c.record);
    // Stops the case here if reading failed, since segments[0] of an empty vector would be
    // undefined.
    ASSERT_FALSE(t.segments.empty());
    const TrackPoint& p = t.segments[0].points.at(0);
    EXPECT_EQ(p.elevation, c.elevation);
    EXPECT_EQ(p.speed, c.speed);
    EXPECT_EQ(p.heart_rate, c.heart_rate);
  }
}

// Infinity gives no temperature, yet a float is not refused as such: 60.0 is whole and becomes a
// heart rate of 60.
TEST(FitReaderChannels, NonFiniteFloatIsAbsent) {
  const Track t = one_point(at_origin().f32(13, std::numeric_limits<float>::infinity()).f32(3, 60.0f));
  EXPECT_EQ(t.segments.at(0).points.at(0).temperature, std::nullopt);
  EXPECT_EQ(t.segments.at(0).points.at(0).heart_rate, 60);
}

// ---- Metadata ------------------------------------------------------------------------------

TEST(FitReaderMetadata, ActivityType) {
  // Two ways to name a sport: a sport message, with an optional sub-sport, and field 5 of a
  // session. Repeating one activity keeps its name, but two different ones give "Other". An
  // invalid or unnamed sport number adds nothing, so the type stays empty.
  const auto sport_name = [](std::uint8_t sport, std::uint8_t sub = 0) { return f::sport(sport, sub).both(); };
  const auto session = [](std::uint8_t sport) { return f::Msg(18).e(5, sport).both(); };
  struct Case {
    const char* name;
    std::string messages;
    std::optional<std::string> activity_type;
  } cases[] = {
      {"indoor_cycling", sport_name(kCycling, kIndoorCycling), "Virtual Ride"},
      {"running_twice", sport_name(kRunning) + session(kRunning), "Run"},
      {"running_then_cycling", sport_name(kRunning) + session(kCycling), "Other"},
      {"none", "", std::nullopt},
      {"invalid_sport", sport_name(0xFF), std::nullopt},
      {"unnamed_sport_number", sport_name(250), std::nullopt},
      {"walking_in_course", f::Msg(31).e(4, kWalking).both(), "Walk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_fit(activity(c.messages + points(1)));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->metadata.activity_type, c.activity_type);
  }
}

// Among sport messages the first name wins. A course message sets the name afresh, so one without
// a name clears what a sport message gave. Text ends at its first NUL, and an empty name counts as
// none. The byte 0xFF is never valid UTF-8 and becomes U+FFFD; the literal is split before "B"
// because B is a hex digit and would extend the escape.
TEST(FitReaderMetadata, NameFromSportAndCourse) {
  struct Case {
    const char* name;
    std::string messages;
    std::optional<std::string> track_name;
  } cases[] = {
      {"sport_name", f::Msg(12).e(0, kRunning).str(3, "Morning run").both(), "Morning run"},
      {"first_sport_name_kept", f::Msg(12).str(3, "A").both() + f::Msg(12).str(3, "B").both(), "A"},
      {"course_without_name_clears", f::Msg(12).str(3, "A").both() + f::Msg(31).e(4, kRunning).both(), std::nullopt},
      {"course_name_replaces", f::Msg(12).str(3, "A").both() + f::Msg(31).str(5, "Loop").both(), "Loop"},
      {"empty_name", f::Msg(12).str(3, "").both(), std::nullopt},
      {"cut_at_nul_and_padded", f::Msg(12).str(3, std::string("Ab\0cd", 5), 12).both(), "Ab"},
      {"bad_utf8", f::Msg(12).str(3, "A\xFF" "B").both(), "A\xEF\xBF\xBD" "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_fit(activity(c.messages + points(1)));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->metadata.name, c.track_name);
  }
}

TEST(FitReaderMetadata, TimeAndCreator) {
  // An hour before the first point, so the expected time shows which source it was taken from.
  const std::uint32_t created = f::fit_time(kT0 - 3600);
  // Put before the timed points, this shows that the time comes from the first point that has one
  // and not simply from the first point.
  const std::string untimed = f::Msg(20).s32(0, 0).s32(1, 0).both();
  // A point's time wins over the creation time, which only fills in when no point is timed. With
  // two file ids the first creation time stays but the later manufacturer names the creator.
  // 0xFFFF is the invalid value and 60000 has no name, so both leave the creator empty.
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<TimeValue> time;
    std::optional<std::string> creator;
  } cases[] = {
      {"first_timed_point_wins", f::file(f::file_id(4, 1, created).both() + untimed + points(2)),
       TimeValue::from_unix(kT0), "garmin"},
      {"time_created_without_timed_points", f::file(f::file_id(4, 1, created).both() + untimed),
       TimeValue::from_unix(kT0 - 3600), "garmin"},
      {"no_time_at_all", f::file(f::file_id(4, 0xFFFF).both() + untimed), std::nullopt, std::nullopt},
      {"unnamed_manufacturer", f::file(f::file_id(4, 60000).both() + untimed), std::nullopt, std::nullopt},
      {"first_time_created_kept", f::file(f::file_id(4, 1, created).both() + f::file_id(4, 255, created + 5).both() + untimed),
       TimeValue::from_unix(kT0 - 3600), "development"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = read_fit(c.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->metadata.time, c.time);
    EXPECT_EQ(r->metadata.creator, c.creator);
    // The files in this table give no description, path or extensions, so these must stay empty
    // instead of being filled with placeholders.
    EXPECT_EQ(r->metadata.description, std::nullopt);
    EXPECT_EQ(r->source_path, std::nullopt);
    EXPECT_TRUE(r->extensions.empty());
  }
}

// ---- Inputs the writer never makes ---------------------------------------------------------

TEST(FitReaderEncodings, BigEndianDeveloperAndCompressedRecordsReadAlike) {
  // One point is encoded in four ways and must come out equal in every field. The developer
  // field's three bytes have to be stepped over by their declared size, or whatever follows them
  // would be misread.
  const std::uint32_t t = f::fit_time(kT0);
  const f::Msg little = f::record(10.5, 20.25, t).u16(7, 300).u32(78, 3500);
  const f::Msg big = f::Msg(20, true).u32(253, t).s32(0, f::semicircles(10.5)).s32(1, f::semicircles(20.25)).u16(7, 300).u32(78, 3500);
  const f::Msg with_developer = f::record(10.5, 20.25, t).u16(7, 300).u32(78, 3500).developer(0, 0, "\x01\x02\x03");
  const f::Msg compressed = f::Msg(20).s32(0, f::semicircles(10.5)).s32(1, f::semicircles(20.25)).u16(7, 300).u32(78, 3500);
  // Takes the last point because the compressed case needs a full timestamp in front of it and so
  // yields two points; the second is the one under test.
  const auto read_one = [](const std::string& records) {
    auto r = read_fit(activity(records));
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? r->segments.at(0).points.back() : TrackPoint{};
  };
  const TrackPoint expected = read_one(little.both());
  // Anchors the comparison: without a real value here, failed reads that all return an empty
  // TrackPoint would compare equal.
  EXPECT_EQ(expected.power, 300);
  EXPECT_EQ(read_one(big.both()), expected);
  EXPECT_EQ(read_one(with_developer.both()), expected);
  // A full timestamp first, then a compressed header whose offset is that timestamp's low bits.
  EXPECT_EQ(read_one(little.both() + compressed.definition(1) + compressed.compressed(1, t & 0x1F)), expected);
}

TEST(FitReaderEncodings, RedefinedLocalTypeReadsWithItsNewLayout) {
  const std::uint32_t t = f::fit_time(kT0);
  const f::Msg first = f::record(1.0, 2.0, t).u8(3, 100);
  // Same local type, other order and widths; a second local type in between.
  const f::Msg second = f::Msg(20).u16(3, 120).s32(1, f::semicircles(4.0)).u32(253, t + 1).s32(0, f::semicircles(3.0));
  const f::Msg other = f::record(5.0, 6.0, t + 2).u16(7, 200);
  // Local type 0 goes from the first layout to the second and back, while type 1 is defined once
  // and used again after type 0 has changed. A stale layout would mix up latitude, longitude and
  // heart rate, since the second one puts them elsewhere and has a 16-bit heart rate.
  const std::string records =
      first.both(0) + first.data(0) + other.both(1) + second.both(0) + other.data(1) + second.data(0) + first.both(0);
  auto r = read_fit(activity(records));
  ASSERT_TRUE(r.ok()) << r.error().message();
  const auto& points = r->segments.at(0).points;
  ASSERT_EQ(points.size(), 7u);
  const struct {
    double lat;
    std::optional<std::uint16_t> heart_rate, power;
  } expected[] = {{1.0, 100, {}}, {1.0, 100, {}}, {5.0, {}, 200}, {3.0, 120, {}}, {5.0, {}, 200}, {3.0, 120, {}},
                  {1.0, 100, {}}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(points[i].lat, expected[i].lat, 1e-7);
    EXPECT_EQ(points[i].heart_rate, expected[i].heart_rate);
    EXPECT_EQ(points[i].power, expected[i].power);
  }
  // Point 3 is the first with the second layout, where longitude comes before the time and
  // latitude last.
  EXPECT_NEAR(points[3].lon, 4.0, 1e-7);
  EXPECT_EQ(points[3].time, TimeValue::from_unix(kT0 + 1));
}

// A compressed header carries only the low five bits of the time, and a value below the previous
// one means that 32 seconds have wrapped. From 30, the value 31 adds 1; then 1 adds 2, for 3 in
// all; a repeated 1 adds nothing; and 5 adds 4, giving 7.
TEST(FitReaderEncodings, CompressedTimestampsRollOver) {
  const std::uint32_t base = f::fit_time(kT0) | 0x1E;  // low five bits 30
  const f::Msg compressed = f::Msg(20).s32(0, 0).s32(1, 0);
  const std::string records = f::record(0, 0, base).both() + compressed.definition(2) + compressed.compressed(2, 31) +
                              compressed.compressed(2, 1) + compressed.compressed(2, 1) + compressed.compressed(2, 5);
  const auto r = read_fit(activity(records));
  ASSERT_TRUE(r.ok()) << r.error().message();
  std::vector<std::int64_t> offsets;
  // 631065600 is the FIT epoch in Unix seconds, so this gives each point's distance from the full
  // timestamp.
  for (const auto& p : r->segments.at(0).points) offsets.push_back(p.time->unix_seconds() - (base + 631065600));
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 1, 3, 3, 7}));
}

// Points need no time: both are kept in one segment, and with no creation time either the track's
// time stays empty. The name and the activity come from the course message.
TEST(FitReaderEncodings, CourseFileWithoutTimestamps) {
  const std::string bytes = f::file(f::file_id(kFileCourse).both() + f::Msg(31).str(5, "Ridge").e(4, kCycling).both() +
                                    f::Msg(20).s32(0, f::semicircles(46.1)).s32(1, f::semicircles(7.2)).u32(78, 3000).both() +
                                    f::Msg(20).s32(0, f::semicircles(46.2)).s32(1, f::semicircles(7.3)).both());
  const auto r = read_fit(bytes);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->metadata.name, "Ridge");
  EXPECT_EQ(r->metadata.activity_type, "Ride");
  EXPECT_EQ(r->metadata.time, std::nullopt);
  EXPECT_EQ(segment_sizes(*r), (std::vector<std::size_t>{2}));
}

// A hostile file: definitions of 255 one-byte fields, repeated, around a few real points. Only
// what the track keeps may stay in memory (the benchmark measures it); here the content must
// still read correctly.
TEST(FitReaderEncodings, WideMessagesAreReadAndDropped) {
  f::Msg wide(20);
  // Fields 0 and 1 would be read as a position, so they are renumbered to 100 and 101. Each wide
  // record then has no position and counts as skipped.
  for (int n = 0; n < 255; ++n) wide.u8(static_cast<std::uint8_t>(n < 2 ? 100 + n : n), 1);
  f::Msg wide_lap(19);
  for (int n = 0; n < 255; ++n) wide_lap.u8(static_cast<std::uint8_t>(n), 1);
  std::string records = points(1);
  for (int i = 0; i < 200; ++i) records += wide.both() + wide_lap.both();
  records += points(1);
  const auto r = read_fit(activity(records));
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The 200 skipped records split the two real points into separate segments. The laps in between
  // are neither counted nor kept as breaks of their own.
  EXPECT_EQ(segment_sizes(*r), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(r->metadata.properties.at(kFitSkippedRecordsProperty), "200");
}

// ---- Files another program wrote ----------------------------------------------------------

// GPSBabel writes course files (file type course, a course message, records with distance).
TEST(FitReaderPeer, GpsbabelCourseFilesReadWithTheSamePoints) {
  if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0) GTEST_SKIP() << "gpsbabel is not installed";
  const test::TempFolder scratch;
  const std::string& dir = scratch.path();
  // Each value is kept as a number and as text, so the GPX input has exactly these digits and does
  // not depend on how doubles are printed. The points include negative coordinates, the equator, a
  // longitude just short of 180 and an elevation below zero.
  struct Pt {
    double lat, lon, ele;
    std::int64_t unix_seconds;
    const char* lat_text;
    const char* lon_text;
    const char* ele_text;
    const char* time_text;
  } const pts[] = {
      {47.3769, 8.5417, 408.2, 1714543200, "47.3769", "8.5417", "408.2", "2024-05-01T06:00:00Z"},
      {47.3775, 8.5425, 409.8, 1714543205, "47.3775", "8.5425", "409.8", "2024-05-01T06:00:05Z"},
      {-33.8688, -151.2093, -12.4, 1714543213, "-33.8688", "-151.2093", "-12.4", "2024-05-01T06:00:13Z"},
      {0.0, 179.9999, 0.0, 1714543300, "0", "179.9999", "0", "2024-05-01T06:01:40Z"},
  };
  std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                    "<trk><name>Lake loop</name><trkseg>\n";
  for (const Pt& p : pts) {
    gpx += std::string("<trkpt lat=\"") + p.lat_text + "\" lon=\"" + p.lon_text + "\"><ele>" + p.ele_text +
           "</ele><time>" + p.time_text + "</time></trkpt>\n";
  }
  gpx += "</trkseg></trk></gpx>\n";
  std::ofstream(dir + "/in.gpx", std::ios::binary) << gpx;
  const std::string command = "gpsbabel -i gpx -f '" + dir + "/in.gpx' -o garmin_fit -F '" + dir + "/out.fit'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir + "/out.fit", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const auto r = read_fit(bytes);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Gathers the points across segments, so the test does not depend on where the reader breaks
  // them. The pointers refer into r, which must stay unchanged while they are used.
  std::vector<const TrackPoint*> got;
  for (const auto& s : r->segments)
    for (const auto& p : s.points) got.push_back(&p);
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(got.size(), std::size(pts));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i]->lat, pts[i].lat, 1e-6);
    EXPECT_NEAR(got[i]->lon, pts[i].lon, 1e-6);
    ASSERT_TRUE(got[i]->elevation);
    // Legacy altitudes come in steps of 0.2 m, which sets the tolerance.
    EXPECT_NEAR(*got[i]->elevation, pts[i].ele, 0.2);
    EXPECT_EQ(got[i]->time, TimeValue::from_unix(pts[i].unix_seconds));
  }
  EXPECT_EQ(r->metadata.time, TimeValue::from_unix(pts[0].unix_seconds));
  EXPECT_EQ(r->metadata.name, "Lake loop");
  EXPECT_FALSE(r->metadata.properties.contains(kFitSkippedRecordsProperty));
}

// ---- Field helpers -------------------------------------------------------------------------

fit::DecodedField field(std::string_view name, fit::FitValue value) { return {name, 0, std::move(value)}; }

// Only a number converts: the text "7" is not parsed, and a time, an array, an invalid value or
// NaN gives nothing. The first field with exactly this name decides, so an invalid one hides the
// 4.0 after it, while "powe" and "power_" are passed over.
TEST(FitFieldF64, ConvertsFirstFieldOfThatName) {
  struct Case {
    const char* name;
    std::vector<fit::DecodedField> fields;
    std::optional<double> expected;
  } cases[] = {
      {"absent", {field("speed", 1.0)}, std::nullopt},
      {"double", {field("power", 2.5)}, 2.5},
      {"signed", {field("power", std::int64_t{-3})}, -3.0},
      {"unsigned", {field("power", std::uint64_t{7})}, 7.0},
      {"text", {field("power", std::string("7"))}, std::nullopt},
      {"invalid", {field("power", fit::FitInvalid{})}, std::nullopt},
      {"array", {field("power", fit::FitArray{})}, std::nullopt},
      {"date_time", {field("power", TimeValue{})}, std::nullopt},
      {"nan", {field("power", std::nan(""))}, std::nullopt},
      {"only_first_counts", {field("power", fit::FitInvalid{}), field("power", 4.0)}, std::nullopt},
      {"name_must_match_exactly", {field("powe", 1.0), field("power_", 2.0), field("power", 3.0)}, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_field_f64(c.fields, "power"), c.expected);
  }
}

// Without a sport given as non-empty text there is no activity. Names are compared with case, so
// "Running" falls to "Other" like any sport without a mapping. The sub-sport refines cycling but
// leaves running alone: running with indoor_cycling is still "Run". A sub-sport that is a bare
// number is ignored.
TEST(FitActivityName, Table) {
  struct Case {
    std::vector<fit::DecodedField> fields;
    std::optional<std::string_view> expected;
  } cases[] = {
      {{}, std::nullopt},
      {{field("sport", std::uint64_t{2})}, std::nullopt},
      {{field("sport", std::string())}, std::nullopt},
      {{field("sport", std::string("running")), field("sub_sport", std::string("indoor_cycling"))}, "Run"},
      {{field("sport", std::string("cycling")), field("sub_sport", std::string("indoor_cycling"))}, "Virtual Ride"},
      {{field("sport", std::string("cycling")), field("sub_sport", std::string("virtual_activity"))}, "Virtual Ride"},
      {{field("sport", std::string("cycling")), field("sub_sport", std::string("e_bike_fitness"))}, "E-Bike Ride"},
      {{field("sport", std::string("cycling")), field("sub_sport", std::string("e_bike_mountain"))}, "E-Bike Ride"},
      {{field("sport", std::string("cycling")), field("sub_sport", std::string("road"))}, "Ride"},
      {{field("sport", std::string("cycling")), field("sub_sport", std::uint64_t{200})}, "Ride"},
      {{field("sport", std::string("cycling"))}, "Ride"},
      {{field("sport", std::string("walking"))}, "Walk"},
      {{field("sport", std::string("hiking"))}, "Hike"},
      {{field("sport", std::string("swimming"))}, "Swim"},
      {{field("sport", std::string("alpine_skiing"))}, "Ski"},
      {{field("sport", std::string("cross_country_skiing"))}, "Ski"},
      {{field("sport", std::string("Running"))}, "Other"},
      {{field("sport", std::string("rowing"))}, "Other"},
  };
  for (const Case& c : cases) {
    // fields[0] of an empty vector would be undefined, so the case without fields gets its own
    // label.
    SCOPED_TRACE(c.fields.empty() ? std::string("no fields") : std::string(c.fields[0].name));
    EXPECT_EQ(fit_activity_name(c.fields), c.expected);
  }
}

}  // namespace
}  // namespace km
