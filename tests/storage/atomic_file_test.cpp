#include "storage/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_folder.h"

namespace km {
namespace {

// Large content is written a stretch at a time; every stretch must land at its own offset, and
// the file that is replaced must end up with exactly the new bytes, however long it was.
TEST(AtomicFile, ContentOfSeveralStretchesReplacesALongerFileExactly) {
  test::TempFolder dir;
  const std::string path = dir.write("out.fit", std::string((std::size_t{13} << 20) + 5, 'x'));
  std::string content((std::size_t{9} << 20) + 3, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);

  ASSERT_TRUE(write_file_atomically(path, content).ok());
  const Result<std::string> back = read_whole_file(path);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_TRUE(*back == content);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary is left";
}

// What stands at a path before a replacement, as lstat and stat see it.
struct Entry {
  bool exists = false;
  mode_t type = 0;
  std::string link;  // the link's own text, for a link
  mode_t target_type = 0;
  bool operator==(const Entry&) const = default;
};

Entry entry_at(const std::string& path) {
  Entry e;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return e;
  e.exists = true;
  e.type = st.st_mode & S_IFMT;
  if (S_ISLNK(st.st_mode)) {
    e.link = std::filesystem::read_symlink(path).string();
    if (::stat(path.c_str(), &st) == 0) e.target_type = st.st_mode & S_IFMT;
  }
  return e;
}

// Replacing is for regular files only: a rename over anything else would put a regular file in
// its place (for root, over a device node). Every such path is refused and left exactly as it was,
// with nothing created beside it.
TEST(AtomicFile, OnlyARegularFileIsReplacedDirectlyOrThroughLinks) {
  test::TempFolder dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A device node of our own (the null device's numbers), where the system lets us make one.
  const std::string device = dir.file("device");
  const bool have_device = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  std::filesystem::create_directory(dir.file("folder"));
  const std::string file = dir.write("file.gpx", "old");
  std::filesystem::create_symlink("fifo", dir.file("to-fifo.gpx"));
  std::filesystem::create_symlink("device", dir.file("to-device.fit"));
  std::filesystem::create_symlink("folder", dir.file("to-folder.gpx"));
  std::filesystem::create_symlink("nothing-here.gpx", dir.file("dangling.gpx"));
  std::filesystem::create_symlink("loop-b.gpx", dir.file("loop-a.gpx"));
  std::filesystem::create_symlink("loop-a.gpx", dir.file("loop-b.gpx"));
  std::filesystem::create_symlink("to-fifo.gpx", dir.file("to-link-to-fifo.gpx"));

  struct Case {
    std::string name;
    std::string error;
  };
  std::vector<Case> cases = {
      {"fifo", dir.file("fifo") + " is not a regular file"},
      {"to-fifo.gpx", dir.file("to-fifo.gpx") + " is not a regular file"},
      {"to-link-to-fifo.gpx", dir.file("to-link-to-fifo.gpx") + " is not a regular file"},
      {"folder", "Is a directory (os error 21)"},
      {"to-folder.gpx", "Is a directory (os error 21)"},
      {"dangling.gpx", "No such file or directory (os error 2)"},
      {"loop-a.gpx", "Too many levels of symbolic links (os error 40)"},
  };
  if (have_device) {
    cases.push_back({"device", dir.file("device") + " is not a regular file"});
    cases.push_back({"to-device.fit", dir.file("to-device.fit") + " is not a regular file"});
  }
  std::map<std::string, Entry> before;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    before[e.path().filename()] = entry_at(e.path().string());

  for (const auto& c : cases) {
    const auto written = write_file_atomically(dir.file(c.name), "new");
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_EQ(written.error(), AppError::io(c.error)) << c.name;
  }
  std::map<std::string, Entry> after;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    after[e.path().filename()] = entry_at(e.path().string());
  EXPECT_TRUE(after == before) << "every refused path stays as it was, and no temporary is left";
  EXPECT_EQ(dir.read("file.gpx"), "old");
  EXPECT_FALSE(dir.exists("nothing-here.gpx"));

  // A regular file, directly or through a link, and a name where nothing is yet, are written.
  std::filesystem::create_symlink("file.gpx", dir.file("to-file.gpx"));
  for (const char* name : {"file.gpx", "to-file.gpx", "new.gpx"}) {
    const auto written = write_file_atomically(dir.file(name), name);
    ASSERT_TRUE(written.ok()) << name << ": " << written.error().message();
    EXPECT_EQ(dir.read(name), name);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("to-file.gpx")));
}

}  // namespace
}  // namespace km
