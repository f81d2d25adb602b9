/*
 * Pins down the JSON text of records handed back by commands, mostly by comparing whole strings,
 * so key order, null handling and escaping are all part of the contract. Track points go through
 * two paths: to_track_point_data followed by track_point_data_to_json, and straight from the track
 * through track_points_json or stream_track_points. The first path is checked against literal text
 * and then serves as the reference for the other. The later tests cover the undo and redo state
 * built from an EditHistory and the warnings raised for an export. Each test builds its own data,
 * so their order does not matter.
 */
#include "commands/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include <rapidjson/document.h>

#include "commands/export.h"
#include "wire/list_json.h"
#include "commands/point_json.h"
#include "wire/record_json.h"
#include "parser/fit/fit_writer.h"
#include "parser/track_format.h"
#include "support/collected_runs.h"
#include "support/track_builders.h"

namespace km {
namespace {

using test::point;
using test::segment;
using test::utc;

// The middle segment's point sets every optional field and the last one leaves them unset or
// non-finite. The leading empty segment must add neither an element nor a comma. The point's
// unknown_extensions have no key in the output.
TEST(TrackPointData, EveryKeyInOrderWithNullForAbsentAndNonFinite) {
  TrackPoint full = point(47.5, -8.25, utc(2024, 5, 1, 6, 30, 0, 500000000));
  full.elevation = 432.1;
  full.heart_rate = 65535;
  // Zero is a real reading and must print as 0; only an unset cadence becomes null.
  full.cadence = 0;
  full.power = 250;
  full.speed = 3.5;
  full.temperature = -2.5;
  full.unknown_extensions = {"<x/>"};
  TrackPoint bare = point(std::nan(""), std::numeric_limits<double>::infinity());
  bare.elevation = -std::numeric_limits<double>::infinity();
  const Track t = test::track({segment({}), segment({full}), segment({bare})});

  EXPECT_EQ(track_point_data_to_json(to_track_point_data(t)),
            "[{\"lat\":47.5,\"lon\":-8.25,\"elevation\":432.1,\"heart_rate\":65535,\"cadence\":0,\"power\":250,"
            "\"speed\":3.5,\"temperature\":-2.5,\"timestamp\":\"2024-05-01T06:30:00.500+00:00\"},"
            "{\"lat\":null,\"lon\":null,\"elevation\":null,\"heart_rate\":null,\"cadence\":null,\"power\":null,"
            "\"speed\":null,\"temperature\":null,\"timestamp\":null}]");
}

TEST(TrackPointData, FloatsReadBackToTheSameValue) {
  std::vector<TrackPointData> points;
  // The list reaches both ends of the double range: 5e-324 is the smallest positive value and
  // 1.7976931348623157e308 the largest finite one. Storing -v as the longitude runs each magnitude
  // with both signs.
  for (double v : {0.1, 1e-300, 5e-324, 1.7976931348623157e308, -0.0, 47.123456789012345, 1e21, 123456789.0}) {
    TrackPointData d;
    d.lat = v;
    d.lon = -v;
    points.push_back(d);
  }
  const std::string json = track_point_data_to_json(points);
  rapidjson::Document doc;
  // RapidJSON's default number parsing may be off in the last digits. Full precision is needed
  // here so that a mismatch points to the writer and not to the reader.
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(json.c_str());
  ASSERT_FALSE(doc.HasParseError()) << json;
  for (rapidjson::SizeType i = 0; i < points.size(); ++i) {
    EXPECT_EQ(doc[i]["lat"].GetDouble(), points[i].lat) << json;
    EXPECT_EQ(doc[i]["lon"].GetDouble(), points[i].lon) << json;
  }
}

TEST(TrackPointData, EmptyTracksGiveAnEmptyList) {
  EXPECT_EQ(track_point_data_to_json(to_track_point_data(Track{})), "[]");
  EXPECT_EQ(track_point_data_to_json(to_track_point_data(test::track({segment({}), segment({})}))), "[]");
}

// A list long enough to be written in runs on several threads reads as the same records, in
// order, each once: the runs' joins carry exactly one comma.
TEST(TrackPointData, LongListsGiveEveryRecordOnceInOrder) {
  // One record short of two threads' worth, exactly two threads' worth, and a length that does not
  // divide evenly by the items per thread, so the runs cannot all be cut to that size.
  for (std::size_t n : {2 * kListItemsPerThread - 1, 2 * kListItemsPerThread, 5 * kListItemsPerThread + 3}) {
    std::vector<TrackPointData> points(n);
    for (std::size_t i = 0; i < n; ++i) {
      points[i].lat = static_cast<double>(i);
      // A power value on every third record makes the records differ in length, and the remainder
      // keeps it within 16 bits.
      if (i % 3 == 0) points[i].power = static_cast<std::uint16_t>(i % 1000);
    }
    const std::string json = track_point_data_to_json(points);
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    ASSERT_FALSE(doc.HasParseError()) << n;
    ASSERT_TRUE(doc.IsArray());
    // The size has to match before the loop below indexes the array, since RapidJSON does not
    // allow an index past the end.
    ASSERT_EQ(doc.Size(), n);
    std::string one_by_one = "[";
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(doc[static_cast<rapidjson::SizeType>(i)]["lat"].GetDouble(), static_cast<double>(i));
      // A list of one record has no joins. Cutting the first and last character turns "[{...}]"
      // into "{...}", so the reference text is assembled with commas placed by the test itself.
      const std::string single = track_point_data_to_json({points[i]});
      one_by_one += (i == 0 ? "" : ",") + single.substr(1, single.size() - 2);
    }
    EXPECT_EQ(json, one_by_one + "]") << n;
  }
}

// Read straight from the track, the text is that of the list of records, across empty segments
// and segment ends that fall inside a run of the writer's threads.
TEST(TrackPointData, TrackPointsJsonIsTheTextOfTheRecords) {
  // Builds n points whose latitudes climb by 1e-5. Heart rate is set on even points only, so
  // numbers and nulls alternate, and the seconds wrap at 60 to stay a valid time.
  const auto ride = [](std::size_t n, double lat) {
    std::vector<TrackPoint> points;
    for (std::size_t i = 0; i < n; ++i) {
      TrackPoint p = point(lat + static_cast<double>(i) * 1e-5, 8.0, utc(2024, 5, 1, 6, 0, static_cast<int>(i % 60)));
      if (i % 2 == 0) p.heart_rate = static_cast<std::uint16_t>(100 + i % 50);
      points.push_back(p);
    }
    return TrackSegment{points};
  };
  // With k for kListItemsPerThread, the last track has segments ending after k+7, k+7 again (the
  // empty one), 4k+7 and 4k+12 points. These ends are not multiples of k, so a run has to carry on
  // from one segment into the next.
  const Track tracks[] = {
      Track{},
      test::track({segment({}), ride(3, 46), segment({}), ride(1, 47), segment({})}),
      test::track({ride(kListItemsPerThread + 7, 46), segment({}), ride(3 * kListItemsPerThread, 47), ride(5, 48)}),
  };
  for (const Track& t : tracks) {
    const std::string whole = track_point_data_to_json(to_track_point_data(t));
    const std::vector<std::string> pieces = track_points_json(t);
    std::string text;
    for (const auto& piece : pieces) text += piece;
    EXPECT_EQ(text, whole) << count_points(t);
    // A long track comes in several pieces, one per thread, none of them empty.
    const bool long_track = count_points(t) >= 2 * kListItemsPerThread && std::thread::hardware_concurrency() > 1;
    // Compared as booleans, so a short track must stay in one piece and a long one must be split.
    // On a machine reporting one hardware thread, or zero for unknown, even the long track is
    // expected whole.
    EXPECT_EQ(pieces.size() > 1, long_track) << count_points(t);
    EXPECT_EQ(pieces.size(), json_list_threads(count_points(t)));
    for (const auto& piece : pieces) EXPECT_FALSE(piece.empty());

    // Streamed, it comes in order as arrays whose elements make the same list, in more runs than
    // threads.
    test::CollectedRuns runs;
    stream_track_points(t, runs);
    EXPECT_EQ(runs.joined(), whole) << count_points(t);
    if (long_track) {
      EXPECT_GT(runs.texts.size(), pieces.size());
    }
  }
}

TEST(TrackPointData, ElementIIsGlobalPointI) {
  // Point 2 of the flat list is the first point of the third segment, as the empty segment takes
  // up no index. Each latitude is its index plus one, so a shifted or missing element shows up at
  // once.
  const Track t = test::track({segment({point(1, 0), point(2, 0)}), segment({}), segment({point(3, 0)})});
  const auto data = to_track_point_data(t);
  ASSERT_EQ(data.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(data[i].lat, static_cast<double>(i + 1));
}

TEST(Records, JsonFormsOfTheSmallRecords) {
  EXPECT_EQ(to_json(UndoRedoState{}),
            "{\"can_undo\":false,\"can_redo\":false,\"undo_description\":null,\"redo_description\":null}");
  EXPECT_EQ(to_json(UndoRedoState{true, true, "Crop (2 points)", "Edit \"name\""}),
            "{\"can_undo\":true,\"can_redo\":true,\"undo_description\":\"Crop (2 points)\","
            "\"redo_description\":\"Edit \\\"name\\\"\"}");
  // The backslash and the line feed in the path must both come out escaped, and an empty warning
  // list is written as [] and not left out.
  EXPECT_EQ(to_json(ExportResult{"C:\\out\n.gpx", {}}), "{\"path\":\"C:\\\\out\\n.gpx\",\"strava_warnings\":[]}");

  // The summary's own text is checked in TrackSummaryJson. Here it is spliced into the expected
  // strings, so these checks cover only the outer keys and that the nested object is embedded
  // unchanged.
  TrackSummary s = build_track_summary(Track{}, "track_1");
  const std::string summary = to_json(s);
  EXPECT_EQ(to_json(MergeResult{s, "track_2", "track_3"}),
            "{\"merged\":" + summary + ",\"primary_id\":\"track_2\",\"secondary_id\":\"track_3\"}");
  EXPECT_EQ(to_json(SplitResult{s, s, "track_0"}),
            "{\"part1\":" + summary + ",\"part2\":" + summary + ",\"original_id\":\"track_0\"}");
  EXPECT_EQ(to_json(EditResult{s, UndoRedoState{}}), "{\"summary\":" + summary + ",\"undo_redo\":" +
                                                          to_json(UndoRedoState{}) + "}");
  EXPECT_EQ(to_json(std::vector<TrackSummary>{}), "[]");
  EXPECT_EQ(to_json(std::vector<SpikeCandidate>{}), "[]");
}

TEST(Records, MergePreviewWritesItsTypeByNameAndItsListsInPlace) {
  MergePreviewResult r;
  r.primary_points = to_track_point_data(test::track({segment({point(1, 2)})}));
  r.merge_type = MergeType::Overlay;
  // A ratio that is not a number has no JSON form and must appear as null, while the key itself
  // stays.
  r.overlap_ratio = std::nan("");
  r.merged_channels = {"heart_rate", "power"};
  const std::string p = track_point_data_to_json(r.primary_points);
  EXPECT_EQ(to_json(r), "{\"primary_points\":" + p +
                            ",\"secondary_points\":[],\"merged_points\":[],\"merge_type\":\"Overlay\","
                            "\"overlap_ratio\":null,\"primary_channels\":[],\"secondary_channels\":[],"
                            "\"merged_channels\":[\"heart_rate\",\"power\"]}");
  r.merge_type = MergeType::Sequential;
  r.overlap_ratio = 0.25;
  // Searching for both members in one string also proves that they are adjacent and in this order,
  // and that a finite ratio is written as a number.
  EXPECT_NE(to_json(r).find("\"merge_type\":\"Sequential\",\"overlap_ratio\":0.25"), std::string::npos);
}

TEST(TrackSummaryJson, HasEveryKeyInOrder) {
  Track empty;
  // Duration and distance of a track without points are unknown and therefore null, whereas the
  // counts are a true 0.
  EXPECT_EQ(to_json(build_track_summary(empty, "track_1")),
            R"({"id":"track_1","name":null,"activity_type":null,"start_time":null,"duration_seconds":null,)"
            R"("distance_meters":null,"point_count":0,"segment_count":0,"has_heart_rate":false,"has_power":false,)"
            R"("has_cadence":false,"has_elevation":false,"has_temperature":false,"has_speed":false,)"
            R"("source_path":null,"skipped_fit_records":0,"own_start_time":null})");

  // Filled in by hand, without a track, so the writer has to copy the fields as they are:
  // has_power is true although no point backs it. Whole-number doubles keep their fraction
  // (1800.0) while counts do not (3).
  TrackSummary full;
  full.id = "track_2";
  full.name = "";
  full.activity_type = "cycling";
  full.start_time = "2024-05-01T10:00:00+00:00";
  full.duration_seconds = 1800.0;
  full.distance_meters = 12.5;
  full.point_count = 3;
  full.segment_count = 1;
  full.has_power = true;
  full.source_path = "C:\\rides\\a \"b\".gpx";
  full.skipped_fit_records = 2;
  full.own_start_time = "2024-05-01T09:59:30+00:00";
  EXPECT_EQ(to_json(full),
            R"({"id":"track_2","name":"","activity_type":"cycling","start_time":"2024-05-01T10:00:00+00:00",)"
            R"("duration_seconds":1800.0,"distance_meters":12.5,"point_count":3,"segment_count":1,)"
            R"("has_heart_rate":false,"has_power":true,"has_cadence":false,"has_elevation":false,)"
            R"("has_temperature":false,"has_speed":false,"source_path":"C:\\rides\\a \"b\".gpx","skipped_fit_records":2,)"
            R"("own_start_time":"2024-05-01T09:59:30+00:00"})");
}

TEST(SpikeCandidateJson, KeysInOrderAndInfinityAsNull) {
  // The values are given in the same order as the keys expected below, so the infinite one is
  // implied_speed.
  SpikeCandidate s{1, 0, 1, 0.0, 0.001, 1.5, 2.0, std::numeric_limits<double>::infinity(), 1.0};
  EXPECT_EQ(to_json(s),
            "{\"point_index\":1,\"segment_index\":0,\"local_index\":1,\"lat\":0.0,\"lon\":0.001,"
            "\"distance_from_prev\":1.5,\"distance_from_next\":2.0,\"implied_speed\":null,\"severity\":1.0}");
}

TEST(MergeTypeJson, NamesReadBackExactly) {
  EXPECT_EQ(merge_type_name(MergeType::Sequential), "Sequential");
  EXPECT_EQ(merge_type_name(MergeType::Overlay), "Overlay");
  EXPECT_EQ(to_json(MergeType::Overlay), "\"Overlay\"");
  EXPECT_EQ(parse_merge_type("Sequential"), MergeType::Sequential);
  EXPECT_EQ(parse_merge_type("Overlay"), MergeType::Overlay);
  // Parsing accepts the exact name only: other capitals, a space at either end or a missing last
  // letter give no value instead of a near match.
  for (const char* bad : {"overlay", "OVERLAY", "sequential", "", " Overlay", "Overlay ", "Sequentia"}) {
    EXPECT_FALSE(parse_merge_type(bad).has_value()) << bad;
  }
}

TEST(AppErrorJson, HasTheVariantAsItsOnlyKey) {
  const struct {
    AppError error;
    // The IoError row needs the delimiter j in its raw string, because its text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const char* json;
  } cases[] = {
      {AppError::parse("Empty input"), R"({"ParseError":"Empty input"})"},
      {AppError::io("No such file or directory (os error 2)"), R"j({"IoError":"No such file or directory (os error 2)"})j"},
      {AppError::track_not_found("track_9"), R"({"TrackNotFound":"track_9"})"},
      {AppError::export_error("Choose a .gpx or .fit filename"), R"({"ExportError":"Choose a .gpx or .fit filename"})"},
      {AppError::validation("x"), R"({"ValidationError":"x"})"},
      {AppError::edit("Nothing to undo"), R"({"EditError":"Nothing to undo"})"},
      {AppError::edit("a \"quoted\" \\ path\nnext"), R"({"EditError":"a \"quoted\" \\ path\nnext"})"},
      {AppError::parse(""), R"({"ParseError":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_error_to_json(c.error), c.json);
}

TEST(UndoRedoState, FollowsTheHistory) {
  Track t = test::track({segment({point(0, 0), point(1, 0), point(2, 0)})});
  EditHistory h;
  EXPECT_EQ(build_undo_redo_state(h), (UndoRedoState{false, false, std::nullopt, std::nullopt}));
  TrimStart trim;
  trim.cut_index = 1;
  // A false result from record means success, the reverse of undo below. Cutting at index 1 drops
  // one point, which gives the "(1 points)" in the description.
  ASSERT_FALSE(h.record(t, trim));
  EXPECT_EQ(build_undo_redo_state(h), (UndoRedoState{true, false, "Trim start (1 points)", std::nullopt}));
  ASSERT_TRUE(h.undo(t));
  EXPECT_EQ(build_undo_redo_state(h), (UndoRedoState{false, true, std::nullopt, "Trim start (1 points)"}));
  ShiftTimestamps shift;
  shift.offset_seconds = -30;
  // Recording after an undo discards what could be redone: the trim is gone from the redo side and
  // only the shift can be undone.
  ASSERT_FALSE(h.record(t, shift));
  EXPECT_EQ(build_undo_redo_state(h), (UndoRedoState{true, false, "Shift timestamps (-30s)", std::nullopt}));
}

struct WarningCase {
  const char* name;
  Track track;
  const char* path;
  // Compared as a whole, so the order of the warnings counts as well as their text.
  std::vector<std::string> expected;
};

// Takes the track by value, so that the shared base tracks stay unchanged from one table row to
// the next.
Track with_description(Track t, const char* d) {
  t.metadata.description = d;
  return t;
}

Track with_point_extension(Track t) {
  // The last segment must hold at least one point, as back() on an empty list is undefined.
  t.segments.back().points.back().unknown_extensions = {"<e/>"};
  return t;
}

TEST(ExportWarnings, Table) {
  const TimeValue t0 = utc(2024, 1, 1);
  const Track timed = test::track({segment({point(0, 0, t0), point(0, 1, t0.plus_seconds(1))})});
  const Track untimed2x2 = test::track({segment({point(0, 0), point(0, 1)}), segment({point(0, 2), point(0, 3)})});
  Track with_track_extension = timed;
  with_track_extension.extensions = {"<x/>"};
  // Both numbers count from 1, and empty segments are counted too: the middle point after a
  // leading empty segment is "Segment 2, point 2".
  auto ts = [](int s, int p) {
    return "Segment " + std::to_string(s) + ", point " + std::to_string(p) +
           ": missing timestamp (Strava requires timestamps)";
  };
  const std::string desc = kFitDescriptionWarning;
  const std::string ext = kFitExtensionsWarning;
  // The rows on losses turn on the file extension. It is matched without regard to case (O.FIT,
  // o.Fit), taken from the last path component only (/x.fit/o.gpx is a GPX file), and a name that
  // is nothing but .fit has none.
  const std::vector<WarningCase> cases = {
      {"no segments", Track{}, "o.gpx", {kNoSegmentsWarning, kNoPointsWarning}},
      {"empty segments", test::track({segment({}), segment({})}), "o.gpx", {kNoPointsWarning}},
      {"second point of second segment untimed",
       test::track({segment({}), segment({point(0, 0, t0), point(0, 1), point(0, 2, t0)})}), "o.gpx", {ts(2, 2)}},
      {"every point untimed", untimed2x2, "o.gpx", {ts(1, 1), ts(1, 2), ts(2, 1), ts(2, 2)}},
      {"description, FIT in capitals, after the timestamp warnings",
       with_description(test::track({segment({point(0, 0)})}), "Ride"), "/x/O.FIT", {ts(1, 1), desc}},
      {"description, gpx", with_description(timed, "Ride"), "o.gpx", {}},
      {"empty description", with_description(timed, ""), "o.fit", {}},
      {"blank description", with_description(timed, " "), "o.fit", {desc}},
      {"point extension", with_point_extension(timed), "o.fit", {ext}},
      {"track extension and description", with_description(with_track_extension, "d"), "o.Fit", {desc, ext}},
      {"hidden name is no extension", with_description(timed, "d"), "/x/.fit", {}},
      {"fit in a folder name only", with_description(timed, "d"), "/x.fit/o.gpx", {}},
  };
  for (const auto& c : cases) {
    // The Strava warnings come first and the format losses are appended, which is the order the
    // expected lists use, such as the missing timestamp before the description.
    std::vector<std::string> got = check_strava_compatibility(c.track);
    for (auto& w : format_losses(c.track, c.path)) got.push_back(w);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace km
