/*
 * Splits paths into extension and stem with two functions run over one table, so both must agree
 * on which component is the file name. Slashes and backslashes both separate, and trailing
 * separators or a final single dot are skipped.
 */
#include "parser/path_parts.h"

#include <gtest/gtest.h>

namespace km {
namespace {

TEST(PathPartsTest, ExtensionAndStem) {
  // An empty extension differs from none: "ride." has one, "ride" doesn't. A leading dot starts no
  // extension, but in "..gpx" the second dot does, leaving "." as the stem.
  const struct {
    const char* path;
    std::optional<std::string_view> extension;
    std::optional<std::string_view> stem;
  } cases[] = {
      {"ride.gpx", "gpx", "ride"},
      {"C:\\Users\\me\\Morning Ride.GPX", "GPX", "Morning Ride"},
      {"/home/me/a.b.gpx", "gpx", "a.b"},
      {"ride.gpx.bak", "bak", "ride.gpx"},
      {"ride.", "", "ride"},
      {"ride", std::nullopt, "ride"},
      {".gpx", std::nullopt, ".gpx"},
      {"..gpx", "gpx", "."},
      {"/tracks/ride.gpx/", "gpx", "ride"},
      {"tracks\\ride.fit\\\\", "fit", "ride"},
      {"/tracks/ride.fit/.", "fit", "ride"},
      {"/tracks/..", std::nullopt, std::nullopt},
      {"..", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"C:", std::nullopt, std::nullopt},
      {"C:\\", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"tracks.fit/Morning", std::nullopt, "Morning"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
    EXPECT_EQ(path_file_stem(c.path), c.stem) << c.path;
  }
}

}  // namespace
}  // namespace km
