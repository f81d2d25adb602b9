/*
 * Checks that the ending of a file name decides which reader or writer handles a track, whatever
 * its case. A name with neither ending is refused with a fixed error. Successful exports are
 * compared with the bytes of the format's own writer, so dispatch may add nothing.
 */
#include <gtest/gtest.h>

#include "parser/fit/fit_writer.h"
#include "parser/gpx/gpx_writer.h"
#include "parser/track_format.h"
#include "support/track_builders.h"

namespace km {
namespace {

TEST(ImportDispatchTest, UnsupportedExtensionsFailBeforeReading) {
  // A name that is all extension, such as .gpx, counts as having none, and ride.gpx.bak is judged
  // by its last ending.
  for (const char* path : {"ride.gpx.bak", "ride.gpxx", "ride.", "ride", ".gpx", "ride.gp", "ride.tcx", "C:\\", ""}) {
    const auto r = parse_by_extension(path, "<gpx/>");
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), AppError::parse("Unsupported file format. Choose a GPX or FIT file.")) << path;
  }
}

TEST(ImportDispatchTest, ReaderFailureIsReturnedUnchanged) {
  const auto r = parse_by_extension("ride.GPX", "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), AppError::parse("Empty input"));
}

TEST(ExportDispatchTest, RefusesNamesWithoutGpxOrFitExtension) {
  const Track t = test::track({test::segment({test::point(1, 2)})});
  for (const char* path : {"Morning.fit.bak", "Morning", "Morning.", ".fit", "/x/tracks.fit/Morning", "", "/x/.."}) {
    const auto r = write_by_extension(t, path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), AppError::export_error("Choose a .gpx or .fit filename")) << path;
  }
}

TEST(ExportDispatchTest, ChoosesTheWriterByExtensionOnly) {
  const Track t = test::track({test::segment({test::point(1, 2)})});
  const auto gpx = write_gpx(t);
  for (const char* path : {"/x/Morning.gpx", "C:\\x\\ride.Gpx", "archive.tar.gpx", "/x/tracks.fit/Morning.GPX"}) {
    const auto r = write_by_extension(t, path);
    ASSERT_TRUE(r.ok()) << path;
    EXPECT_EQ(*r, *gpx) << path;
  }
  const auto fit = write_by_extension(t, "/x/Morning.FIT");
  const auto direct = write_fit(t);
  // Whether this track can be written as FIT is left open here: both calls must agree, and the
  // bytes are compared when they succeed.
  ASSERT_EQ(fit.ok(), direct.ok());
  if (fit.ok()) {
    EXPECT_EQ(*fit, *direct);
  }
}

TEST(ExportDispatchTest, EmptyTrackWritesAsGpx) {
  const Track empty;
  EXPECT_TRUE(write_by_extension(empty, "empty.gpx").ok());
  EXPECT_FALSE(write_by_extension(empty, "empty.fit").ok());
}

}  // namespace
}  // namespace km
