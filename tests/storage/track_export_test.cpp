#include "storage/track_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "parser/fit/fit_writer.h"
#include "support/temp_folder.h"
#include "support/track_builders.h"

namespace km {
namespace {

constexpr const char* kOldContent = "the file that was there";

std::size_t entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Large enough that several stretches are stored while the file is encoded.
const Track& large_track() {
  static const Track t = test::long_track(400000);
  return t;
}

TEST(TrackExport, LargeFitFileIsTheWriterBytesAndReplacesTheOldFile) {
  test::TempFolder dir;
  const std::string path = dir.write("ride.fit", kOldContent);
  ASSERT_TRUE(export_track_file(large_track(), path).ok());
  EXPECT_TRUE(dir.read("ride.fit") == *write_fit(large_track()));
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary is left";
}

// A point found bad after stretches were stored: the old file stays, the stored part goes.
TEST(TrackExport, FailureAfterStoredStretchesLeavesTheOldFileAndNoTemporary) {
  test::TempFolder dir;
  const std::string path = dir.write("ride.fit", kOldContent);
  Track t = large_track();
  t.segments[0].points[350000].lat = 95.0;
  const Result<Written> written = export_track_file(t, path);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), AppError::Kind::ExportError);
  EXPECT_EQ(written.error().message(), "A track point has invalid GPS coordinates");
  EXPECT_EQ(dir.read("ride.fit"), kOldContent);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(TrackExport, ExportErrorOutranksTheFolderThatCannotBeWritten) {
  test::TempFolder dir;
  const std::string path = dir.file("missing/ride.fit");
  Track bad = large_track();
  bad.segments[0].points[350000].lat = 95.0;
  const Result<Written> refused = export_track_file(bad, path);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), AppError::Kind::ExportError);

  const Result<Written> unwritable = export_track_file(large_track(), path);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().kind(), AppError::Kind::IoError);
  EXPECT_EQ(unwritable.error().message(), "No such file or directory (os error 2)");
}

TEST(TrackExport, SmallAndGpxFilesAreWrittenWhole) {
  test::TempFolder dir;
  const Track t = test::long_track(10);
  ASSERT_TRUE(export_track_file(t, dir.file("a.fit")).ok());
  EXPECT_TRUE(dir.read("a.fit") == *write_fit(t));
  ASSERT_TRUE(export_track_file(t, dir.file("a.gpx")).ok());
  EXPECT_NE(dir.read("a.gpx").find("<trkpt"), std::string::npos);
  EXPECT_EQ(entries(dir.path()), 2u);
}

// Storage handed in is only room: whatever its size and contents, the file is the writer's bytes,
// for a FIT file built in it (larger or smaller than the room) as for a GPX file that lets it go.
TEST(TrackExport, GivenStorageChangesNoByteOfTheFile) {
  test::TempFolder dir;
  const Track& large = large_track();
  const Track small = test::long_track(10);
  const std::string fit = *write_fit(large);
  const std::string small_fit = *write_fit(small);
  const std::string gpx_path = dir.file("a.gpx");
  ASSERT_TRUE(export_track_file(small, gpx_path).ok());
  const std::string gpx = dir.read("a.gpx");
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{100}, fit.size() / 2, fit.size() * 2}) {
    SCOPED_TRACE(capacity);
    ASSERT_TRUE(export_track_file(large, dir.file("b.fit"), std::string(capacity, '\xff')).ok());
    EXPECT_TRUE(dir.read("b.fit") == fit);
    ASSERT_TRUE(export_track_file(small, dir.file("c.fit"), std::string(capacity, '\xff')).ok());
    EXPECT_TRUE(dir.read("c.fit") == small_fit);
    ASSERT_TRUE(export_track_file(small, gpx_path, std::string(capacity, '\xff')).ok());
    EXPECT_EQ(dir.read("a.gpx"), gpx);
  }
}

}  // namespace
}  // namespace km
