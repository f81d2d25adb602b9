#include "storage/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_folder.h"
#include "support/unprivileged.h"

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

std::size_t entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// A link on the way to the file that is switched to another folder while the file is written
// changes nothing: the temporary, the rename and the clean-up of a dropped writer all happen in
// the folder the path named when the writer was opened, and nothing is left in the other.
TEST(AtomicFile, AFolderLinkSwitchedMidWriteSendsNothingElsewhere) {
  test::TempFolder dir;
  std::filesystem::create_directory(dir.file("a"));
  std::filesystem::create_directory(dir.file("b"));
  const auto point_link_at = [&](const char* folder) {
    std::filesystem::create_symlink(folder, dir.file("next"));
    std::filesystem::rename(dir.file("next"), dir.file("link"));
  };
  point_link_at("a");
  auto kept = AtomicFileWriter::open(dir.file("link/kept.gpx"));
  auto dropped = AtomicFileWriter::open(dir.file("link/dropped.gpx"));
  ASSERT_TRUE(kept.ok() && dropped.ok());
  ASSERT_TRUE(kept->write_at(0, "new").ok());
  ASSERT_TRUE(dropped->write_at(0, "never").ok());
  point_link_at("b");
  ASSERT_TRUE(kept->write_at(3, " bytes").ok());
  const Result<Written> committed = kept->commit();
  ASSERT_TRUE(committed.ok()) << committed.error().message();
  { AtomicFileWriter gone = std::move(*dropped); }

  EXPECT_EQ(dir.read("a/kept.gpx"), "new bytes");
  EXPECT_EQ(entries(dir.file("a")), 1u) << "no temporary is left";
  EXPECT_EQ(entries(dir.file("b")), 0u);
}

// Every name the system takes can be replaced: the temporary's name stays within the limit
// however long the name is, and cuts no character in two.
TEST(AtomicFile, NamesAtTheLengthLimitAreWrittenAndReplaced) {
  test::TempFolder dir;
  std::string accented;
  while (accented.size() < 251) accented += "\xc3\xa9";  // 252 bytes of two-byte characters
  for (const std::string& name : {std::string(251, 'a') + ".gpx", accented.substr(0, 250) + ".fit", accented + ".gp"}) {
    SCOPED_TRACE(name.size());
    ASSERT_LE(name.size(), 255u);
    for (const char* content : {"first", "second"}) {
      const Result<Written> written = write_file_atomically(dir.file(name), content);
      ASSERT_TRUE(written.ok()) << written.error().message();
      EXPECT_EQ(dir.read(name), content);
    }
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary is left";
    std::filesystem::remove(dir.file(name));
  }
}

// What a replaced file is, beside its content.
struct Kept {
  uid_t owner;
  gid_t group;
  mode_t mode;
  nlink_t links;
  bool operator==(const Kept&) const = default;
};

Kept kept_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_nlink};
}

// A replaced file stays the user's file as it was: its mode, its other links, and an owner the
// user could keep, as root exporting over another user's private file.
TEST(AtomicFile, AReplacedFileKeepsItsModeLinksAndOwner) {
  test::TempFolder dir;
  const std::string shared = dir.write("shared.gpx", "old");
  ::chmod(shared.c_str(), 0640);
  std::filesystem::create_hard_link(shared, dir.file("twin.gpx"));
  const std::string secret = dir.write("secret.gpx", "old");
  ::chmod(secret.c_str(), 0600);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(secret.c_str(), test::kNobody, test::kNobody), 0);
  }
  const Kept shared_before = kept_at(shared);
  const Kept secret_before = kept_at(secret);

  ASSERT_TRUE(write_file_atomically(shared, "new").ok());
  ASSERT_TRUE(write_file_atomically(secret, "new").ok());
  EXPECT_EQ(dir.read("shared.gpx"), "new");
  EXPECT_EQ(dir.read("twin.gpx"), "new") << "the other link names the new content";
  EXPECT_TRUE(kept_at(shared) == shared_before);
  EXPECT_EQ(dir.read("secret.gpx"), "new");
  EXPECT_TRUE(kept_at(secret) == secret_before);
  EXPECT_EQ(kept_at(secret).owner, root ? test::kNobody : ::geteuid());
  EXPECT_EQ(entries(dir.path()), 3u) << "no temporary is left";
}

// A file the user may write is replaced where the folder would take no temporary of theirs (one
// they may not write, or another owner's file they could not give a new file to): it is written
// in place, whole, and keeps its owner. A new file there is refused as before, and the check that
// comes before a write says the same.
TEST(AtomicFile, AWritableFileIsWrittenInPlaceWhereNoTemporaryCouldReplaceIt) {
  test::TempFolder dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string closed = dir.file("closed");
  std::filesystem::create_directory(closed);
  const std::string own = dir.write("closed/own.gpx", std::string(100, 'x'));
  ::chmod(own.c_str(), 0666);
  const std::string others = dir.write("others.gpx", std::string(100, 'x'));
  ::chmod(others.c_str(), 0666);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(own.c_str(), test::kNobody, test::kNobody), 0);
  }
  ::chmod(closed.c_str(), 0555);
  const Kept others_before = kept_at(others);

  const test::UnprivilegedRun run = test::run_unprivileged([&] {
    std::string failures;
    const auto outcome = [](const Result<Written>& r) { return r ? std::string("written") : r.error().message(); };
    failures += test::unless_equal("check own", outcome(check_replaceable(own)), "written");
    failures += test::unless_equal("own", outcome(write_file_atomically(own, "new")), "written");
    const std::string refused = "Permission denied (os error 13)";
    failures += test::unless_equal("check new", outcome(check_replaceable(closed + "/new.gpx")), refused);
    failures += test::unless_equal("new", outcome(write_file_atomically(closed + "/new.gpx", "new")), refused);
    if (root) failures += test::unless_equal("others", outcome(write_file_atomically(others, "new")), "written");
    return failures;
  });
  ::chmod(closed.c_str(), 0755);
  if (!run.ran) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(run.failures, "");
  EXPECT_EQ(dir.read("closed/own.gpx"), "new");
  EXPECT_EQ(entries(closed), 1u);
  if (root) {
    EXPECT_EQ(dir.read("others.gpx"), "new");
    EXPECT_TRUE(kept_at(others) == others_before) << "still root's";
  }
  EXPECT_EQ(entries(dir.path()), 2u) << "no temporary is left";
}

}  // namespace
}  // namespace km
