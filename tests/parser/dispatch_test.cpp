#include <gtest/gtest.h>

#include "parser/export_dispatch.h"
#include "parser/import_dispatch.h"
#include "support/track_builders.h"

namespace km {
namespace {

TEST(ImportDispatchTest, UnsupportedExtensionsFailBeforeReading) {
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

}  // namespace
}  // namespace km
