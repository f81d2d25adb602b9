/*
 * Passes small GPX documents to the import entry point that picks a reader by file extension, and
 * checks the name, source path and error that come back. A name in the document wins; without one,
 * the file name less its extension is used.
 */
#include <gtest/gtest.h>

#include "parser/track_format.h"

namespace km {
namespace {

constexpr std::string_view kUnnamedRide =
    "<gpx creator='x'><trk><trkseg><trkpt lat='47.5' lon='8.25'/></trkseg></trk></gpx>";
constexpr std::string_view kNamedRide =
    "<gpx><trk><name>Lake loop</name><trkseg><trkpt lat='47.5' lon='8.25'/></trkseg></trk></gpx>";

TEST(ImportDispatchGpxTest, UpperCaseExtensionReadsAsGpxNamedAfterTheFile) {
  const auto r = parse_by_extension("ride.GPX", kUnnamedRide);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->metadata.name, "ride");
  EXPECT_EQ(r->metadata.creator, "x");
  ASSERT_EQ(r->segments.size(), 1u);
  ASSERT_EQ(r->segments[0].points.size(), 1u);
  EXPECT_EQ(r->segments[0].points[0].lat, 47.5);
  EXPECT_EQ(r->source_path, "ride.GPX");
}

TEST(ImportDispatchGpxTest, TrackNameAndSourcePathAreKept) {
  // Directories, extra dots, backslashes and a leading "./" must neither hide the extension nor be
  // tidied out of source_path.
  for (const char* path : {"/home/ann/My Rides/2024-05-04 ride.v2.gpx", "C:\\Rides\\ride.Gpx", "./ride.gpx"}) {
    const auto r = parse_by_extension(path, kNamedRide);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error().message();
    EXPECT_EQ(r->metadata.name, "Lake loop") << path;
    EXPECT_EQ(r->source_path, path);
  }
}

TEST(ImportDispatchGpxTest, AnEmptyTrackNameStaysAndABlankOneIsNoName) {
  // Character 160 is a no-break space: here it leaves an empty name that is present, so the file
  // name must not replace it.
  const auto empty = parse_by_extension("ride.gpx", "<gpx><trk><name>&#160;</name></trk></gpx>");
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_EQ(empty->metadata.name, "");
  // Blank character data is no text at all, so the name stays absent and the file names it.
  const auto blank = parse_by_extension("ride.gpx", "<gpx><trk><name> </name></trk></gpx>");
  ASSERT_TRUE(blank.ok()) << blank.error().message();
  EXPECT_EQ(blank->metadata.name, "ride");
}

TEST(ImportDispatchGpxTest, GpxFailuresComeBackUnchanged) {
  const auto r = parse_by_extension("ride.gpx", "<kml/>");
  ASSERT_FALSE(r.ok());
  // The whole error is compared, so its kind and its text must both match.
  EXPECT_EQ(r.error(), AppError::parse("Not a valid GPX file: document element is <kml>, expected <gpx>"));
}

}  // namespace
}  // namespace km
