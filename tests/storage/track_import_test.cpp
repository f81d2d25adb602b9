#include "storage/track_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "storage/atomic_file.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace km {
namespace {

const std::string kRide = km::test::source_path("tests/fixtures/commands/ride.gpx");

// Whatever is no regular file is refused at once: a FIFO without a writer would block the reader
// for ever and /dev/zero would never end. A file that cannot be read says so whatever its name;
// the extension is checked before a byte is read, so a huge file of the wrong kind costs nothing.
TEST(TrackImport, OnlyRegularFilesOfAKnownFormatAreRead) {
  test::TempFolder dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.gpx").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe.gpx", dir.file("to-pipe.fit"));
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.fit"));
  std::filesystem::create_directory(dir.file("folder.gpx"));
  std::filesystem::create_symlink(kRide, dir.file("to-ride.gpx"));
  dir.write("ride.txt", read_whole_file(kRide).value());
  const std::string unsupported = "Unsupported file format. Choose a GPX or FIT file.";
  struct Case {
    std::string name;
    AppError error;
  };
  const Case cases[] = {
      {"pipe.gpx", AppError::io(dir.file("pipe.gpx") + " is not a regular file")},
      {"to-pipe.fit", AppError::io(dir.file("to-pipe.fit") + " is not a regular file")},
      {"zero.fit", AppError::io(dir.file("zero.fit") + " is not a regular file")},
      {"folder.gpx", AppError::io("Is a directory (os error 21)")},
      {"missing.gpx", AppError::io("No such file or directory (os error 2)")},
      {"pipe.txt", AppError::io(dir.file("pipe.txt") + " is not a regular file")},
      {"missing.txt", AppError::io("No such file or directory (os error 2)")},
      {"folder.gpx/ride.txt", AppError::io("No such file or directory (os error 2)")},
      {"ride.txt", AppError::parse(unsupported)},
  };
  for (const auto& c : cases) {
    const auto track = import_track_file(dir.file(c.name));
    ASSERT_FALSE(track.ok()) << c.name;
    EXPECT_EQ(track.error(), c.error) << c.name;
  }
  const auto linked = import_track_file(dir.file("to-ride.gpx"));
  ASSERT_TRUE(linked.ok()) << linked.error().message();
  EXPECT_EQ(linked->source_path, dir.file("to-ride.gpx"));
  EXPECT_EQ(linked->metadata.name, "Morning");
}

// A caller's storage holds the file's bytes afterwards whatever its capacity was, and the track
// is the one read without it; a failed read leaves it empty.
TEST(TrackImport, GivenStorageEndsHoldingTheFileAndChangesNothingElse) {
  const auto plain = import_track_file(kRide);
  ASSERT_TRUE(plain.ok());
  const std::string bytes = read_whole_file(kRide).value();
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{3}, bytes.size(), bytes.size() * 4}) {
    std::string storage(capacity, 'x');
    const auto track = import_track_file(kRide, storage);
    ASSERT_TRUE(track.ok()) << capacity;
    EXPECT_EQ(*track, *plain) << capacity;
    EXPECT_TRUE(storage == bytes) << capacity;
  }
  std::string storage = bytes;
  EXPECT_FALSE(import_track_file("/nonexistent/ride.gpx", storage).ok());
  EXPECT_TRUE(storage.empty());
}

}  // namespace
}  // namespace km
