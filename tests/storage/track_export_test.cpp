#include "storage/track_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "parser/fit/fit_writer.h"
#include "support/gpx_schema.h"
#include "support/temp_folder.h"
#include "support/track_builders.h"
#include "support/unprivileged.h"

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

// A file the user may not write is refused in the system's words, as truncating it would be,
// though the folder would let a rename replace it; directly or through a link. A file the user
// may write is still replaced. Run as nobody where the tests run as root, whose override would
// let every write pass.
TEST(TrackExport, AFileTheUserMayNotWriteIsRefusedAndKept) {
  test::TempFolder dir;
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(dir.write("locked.gpx", kOldContent).c_str(), 0444);
  ::chmod(dir.write("locked.fit", kOldContent).c_str(), 0444);
  ::chmod(dir.write("open.gpx", kOldContent).c_str(), 0666);
  std::filesystem::create_symlink(dir.file("locked.gpx"), dir.file("link.gpx"));
  const Track t = test::long_track(10);
  const test::UnprivilegedRun run = test::run_unprivileged([&] {
    std::string failures;
    for (const char* name : {"locked.gpx", "locked.fit", "link.gpx"}) {
      const Result<Written> refused = export_track_file(t, dir.file(name));
      failures += test::unless_equal(name, refused ? "written" : refused.error().message(),
                                     "Permission denied (os error 13)");
    }
    failures += test::unless_equal("open.gpx", export_track_file(t, dir.file("open.gpx")) ? "written" : "refused",
                                   "written");
    return failures;
  });
  if (!run.ran) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(run.failures, "");
  EXPECT_EQ(dir.read("locked.gpx"), kOldContent);
  EXPECT_EQ(dir.read("locked.fit"), kOldContent);
  EXPECT_NE(dir.read("open.gpx").find("<trkpt"), std::string::npos);
  EXPECT_EQ(entries(dir.path()), 4u) << "no temporary is left";
}

// A file with another link is written in place, so that both names show the export; it gets its
// bytes only once the encoding is done, so a point found bad late leaves the old content whole.
TEST(TrackExport, AFileWrittenInPlaceGetsItsBytesOnlyOnceTheEncodingIsDone) {
  test::TempFolder dir;
  const std::string path = dir.write("ride.fit", kOldContent);
  std::filesystem::create_hard_link(path, dir.file("twin.fit"));
  Track bad = large_track();
  bad.segments[0].points[350000].lat = 95.0;
  const Result<Written> refused = export_track_file(bad, path);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), AppError::Kind::ExportError);
  EXPECT_TRUE(dir.read("ride.fit") == kOldContent) << "the old content is whole";

  ASSERT_TRUE(export_track_file(large_track(), path).ok());
  const std::string fit = *write_fit(large_track());
  EXPECT_TRUE(dir.read("ride.fit") == fit);
  EXPECT_TRUE(dir.read("twin.fit") == fit);
  EXPECT_EQ(entries(dir.path()), 2u) << "no temporary is left";
}

TEST(TrackExport, SmallAndGpxFilesAreWrittenWhole) {
  test::TempFolder dir;
  const Track t = test::long_track(10);
  ASSERT_TRUE(export_track_file(t, dir.file("a.fit")).ok());
  EXPECT_TRUE(dir.read("a.fit") == *write_fit(t));
  ASSERT_TRUE(export_track_file(t, dir.file("a.gpx")).ok());
  EXPECT_NE(dir.read("a.gpx").find("<trkpt"), std::string::npos);
  EXPECT_EQ(test::gpx_schema_errors_of_file(dir.file("a.gpx")), "");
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
