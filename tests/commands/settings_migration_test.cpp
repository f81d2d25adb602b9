/*
 * Runs the import of settings from a legacy folder into the application data folder and checks
 * both the reply and the files left behind. The Migration fixture joins two temporary folders
 * through a fake shell, which supplies the picked folder and the stores. As the tests show, a run
 * reads the legacy files in the order settings, onboarding, recent files, then checks the
 * destinations, opens the stores it needs and only then writes. Failures before the first write
 * must therefore leave the destination untouched, while a failed save keeps the files already
 * saved.
 */
#include "commands/settings.h"
#include "storage/migration.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "support/command_fixture.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace km {
namespace {

using test::TempFolder;

// A legacy folder, an application data folder and the shell over them.
struct Migration {
  TempFolder legacy;
  TempFolder app;
  test::FakeShell shell;

  // Points the fake shell at both folders, so that a run picks the legacy one by default. Tests
  // reset picked to stand for a cancelled dialog.
  Migration() {
    shell.picked = legacy.path();
    shell.app_data = app.path();
  }
  // There are three outcomes: an error, an empty value when the user cancelled, or the number of
  // settings written, which may be 0.
  Result<std::optional<std::uint32_t>> run() { return migrate_direct_data(shell); }
  // Runs the migration expecting it to fail, and returns the message. Every failure has to be of
  // kind IoError, even one about an invalid value. If the run succeeds, the test is marked failed
  // and the count is printed, with 99 standing for a cancel.
  std::string error() {
    auto r = run();
    EXPECT_FALSE(r) << (r ? std::to_string(r->value_or(99)) : "");
    if (r) return "";
    EXPECT_EQ(r.error().kind(), AppError::Kind::IoError);
    return r.error().message();
  }
  // Runs the migration expecting success. 99 stands for an error or a cancel and matches no count
  // the tests expect, so the caller's comparison fails as well.
  std::uint32_t written() {
    auto r = run();
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    if (!r || !*r) return 99;
    return **r;
  }
};

// Gives a JSON list of n valid entries, /p0.gpx onwards. The extra text goes inside each object
// after lastOpened, so it has to start with its own comma.
std::string recent_entries(int n, const char* extra = "") {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"path":"/p)" + std::to_string(i) + R"(.gpx","name":"n","lastOpened":"2024-01-01")" + extra + "}";
  }
  return out + "]";
}

TEST(Migration, CancelRepliesNullAndTouchesNothing) {
  Migration m;
  m.shell.picked.reset();
  // This is not valid JSON, so reading it would turn the reply into an error. The plain success
  // below shows that a cancel ends the run first.
  m.legacy.write("settings.json", "{");
  auto r = m.run();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
  EXPECT_TRUE(std::filesystem::is_empty(m.app.path()));
}

TEST(Migration, WritesEveryFoundSettingAndNothingTwice) {
  Migration m;
  m.legacy.write("settings.json", R"({"language":"de","theme":"dark"})");
  m.legacy.write("onboarding.json", R"({"completed":false})");
  m.legacy.write("recent-files.json", R"({"recent":)" + recent_entries(2, R"(,"size":5)") + "}");
  EXPECT_EQ(m.written(), 3u);
  // Only the language is carried over; the theme next to it is not a supported setting and is
  // dropped.
  EXPECT_EQ(m.app.read("settings.json"), R"({"language":"de"})");
  EXPECT_EQ(m.app.read("onboarding.json"), R"({"completed":false})");
  EXPECT_EQ(m.app.read("recent-files.json"), R"({"recent":)" + recent_entries(2) + "}");  // extra members dropped
  EXPECT_EQ(m.written(), 0u);  // a second run finds every key present
}

TEST(Migration, KeepsExistingValuesAndCountsOnlyWhatItWrote) {
  Migration m;
  m.app.write("settings.json", R"({"language":"fr","other":1})");
  m.legacy.write("settings.json", R"({"language":"en"})");
  m.legacy.write("onboarding.json", R"({"completed":true})");
  // Both legacy files are valid, but a language is already stored and wins over the legacy one.
  // Only onboarding.json is written, hence 1.
  EXPECT_EQ(m.written(), 1u);
  EXPECT_EQ(m.app.read("settings.json"), R"({"language":"fr","other":1})");
  EXPECT_EQ(m.app.read("onboarding.json"), R"({"completed":true})");
}

struct LegacyCase {
  const char* name;
  const char* file;
  std::string content;
  std::string error;  // empty: the migration succeeds
};

TEST(Migration, LegacyValuesTable) {
  // A key that is present with a bad value, null included, is an error naming its file. A missing
  // key, or a top level that is not an object, counts as nothing found and gives the general
  // message. The recent list may hold up to ten entries: ten pass and eleven are refused.
  const std::vector<LegacyCase> cases = {
      {"language outside the four", "settings.json", R"({"language":"it"})", "Invalid language in settings.json"},
      {"language in capitals", "settings.json", R"({"language":"EN"})", "Invalid language in settings.json"},
      {"language of three letters", "settings.json", R"({"language":"eng"})", "Invalid language in settings.json"},
      {"language null", "settings.json", R"({"language":null})", "Invalid language in settings.json"},
      {"language accepted", "settings.json", R"({"language":"es"})", ""},
      {"completed null", "onboarding.json", R"({"completed":null})", "Invalid completed in onboarding.json"},
      {"completed as text", "onboarding.json", R"({"completed":"true"})", "Invalid completed in onboarding.json"},
      {"recent of eleven", "recent-files.json", R"({"recent":)" + recent_entries(11) + "}",
       "Invalid recent in recent-files.json"},
      {"recent of ten", "recent-files.json", R"({"recent":)" + recent_entries(10) + "}", ""},
      {"recent empty", "recent-files.json", R"({"recent":[]})", ""},
      {"recent not a list", "recent-files.json", R"({"recent":{}})", "Invalid recent in recent-files.json"},
      {"lastOpened a number", "recent-files.json", R"({"recent":[{"path":"p","name":"n","lastOpened":1}]})",
       "Invalid recent in recent-files.json"},
      {"element without name", "recent-files.json", R"({"recent":[{"path":"p","lastOpened":"x"}]})",
       "Invalid recent in recent-files.json"},
      {"invalid JSON", "settings.json", R"({"language":"en",})", "Invalid JSON in settings.json"},
      {"empty file", "onboarding.json", "", "Invalid JSON in onboarding.json"},
      {"trailing text", "onboarding.json", R"({"completed":true} x)", "Invalid JSON in onboarding.json"},
      {"top level array", "settings.json", R"(["language","en"])",
       "No supported Kestrimondal settings found in the selected folder"},
      {"member missing", "onboarding.json", R"({"done":true})",
       "No supported Kestrimondal settings found in the selected folder"},
  };
  for (const auto& c : cases) {
    // Each row gets fresh folders, so that a file written by one row cannot count as an existing
    // setting in the next.
    Migration m;
    m.legacy.write(c.file, c.content);
    if (c.error.empty()) {
      EXPECT_EQ(m.written(), 1u) << c.name;
    } else {
      EXPECT_EQ(m.error(), c.error) << c.name;
      EXPECT_TRUE(std::filesystem::is_empty(m.app.path())) << c.name;
    }
  }
}

TEST(Migration, StopsAtTheFirstFailureInTableOrder) {
  Migration m;
  m.legacy.write("settings.json", R"({"language":"xx"})");
  m.legacy.write("onboarding.json", "not json");
  // Both files are bad, and the error names settings.json because it comes first in the table.
  EXPECT_EQ(m.error(), "Invalid language in settings.json");
  // The recent list is only reached when the first two pass.
  m.legacy.write("settings.json", R"({"language":"en"})");
  m.legacy.write("onboarding.json", R"({"completed":true})");
  m.legacy.write("recent-files.json", "[");
  EXPECT_EQ(m.error(), "Invalid JSON in recent-files.json");
  // The first two settings were valid by now, yet neither was written: all legacy files have to
  // pass before any destination is touched.
  EXPECT_TRUE(std::filesystem::is_empty(m.app.path()));
}

TEST(Migration, SizeLimitIsOneMebibyteExactly) {
  const std::string head = R"({"language":"en","pad":")";
  // Pads the file to an exact byte count. The head is 24 bytes and the closing quote and brace are
  // 2, so a total of 1048576 takes 1048550 letters. That size is still accepted, and one byte more
  // is refused.
  const auto padded = [&](std::size_t total) { return head + std::string(total - head.size() - 2, 'p') + "\"}"; };
  Migration ok;
  ok.legacy.write("settings.json", padded(1048576));
  EXPECT_EQ(ok.written(), 1u);
  Migration big;
  big.legacy.write("settings.json", padded(1048577));
  EXPECT_EQ(big.error(), "settings.json must be a regular JSON file smaller than 1 MiB");
}

TEST(Migration, OnlyRegularFilesAreRead) {
  const std::string refused = "onboarding.json must be a regular JSON file smaller than 1 MiB";
  {
    Migration m;
    std::filesystem::create_directory(m.legacy.file("onboarding.json"));
    EXPECT_EQ(m.error(), refused);
  }
  {
    Migration m;
    // The link's target is a regular file with valid content, so the refusal can only come from
    // the link itself.
    const std::string target = m.app.write("elsewhere.json", R"({"completed":true})");
    std::filesystem::create_symlink(target, m.legacy.file("onboarding.json"));
    EXPECT_EQ(m.error(), refused);
  }
  {
    // A FIFO with no writer would block a plain open for ever.
    Migration m;
    ASSERT_EQ(::mkfifo(m.legacy.file("onboarding.json").c_str(), 0600), 0);
    EXPECT_EQ(m.error(), refused);
  }
  {
    Migration m;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = m.legacy.file("onboarding.json");
    // The path must leave room for its terminating zero in the fixed array of the socket address;
    // the copy below takes size plus one bytes to include it.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Binding is what creates the socket file in the legacy folder. Nothing needs to listen on it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(m.error(), refused);
    ::close(fd);
  }
}

TEST(Migration, DestinationsAreCheckedBeforeAnythingIsWritten) {
  Migration m;
  m.legacy.write("settings.json", R"({"language":"en"})");
  // No legacy onboarding.json exists here, so the run has nothing to write to this file. Its
  // content is checked all the same, and settings.json must not appear.
  m.app.write("onboarding.json", "");
  EXPECT_EQ(m.error(), "Existing onboarding.json is invalid; migration stopped");
  EXPECT_FALSE(m.app.exists("settings.json"));
  m.app.write("onboarding.json", "[1,2]");  // any JSON value passes
  m.app.write("recent-files.json", "{\"recent\":[}");
  EXPECT_EQ(m.error(), "Existing recent-files.json is invalid; migration stopped");
  std::filesystem::remove(m.app.file("recent-files.json"));
  // A destination that cannot be read at all reports the system's message, not the one about
  // invalid content.
  std::filesystem::create_directory(m.app.file("recent-files.json"));
  EXPECT_EQ(m.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(m.app.exists("settings.json"));
}

// A destination file that cannot be replaced stops the run before its first write, though it
// comes after a file that could be written: a link leading nowhere, a link into a folder the
// user may not write, a link to a file the user may not write. Run as nobody where the tests run
// as root, whose override would let every write pass.
TEST(Migration, DestinationsThatCannotBeReplacedStopTheRunBeforeItWrites) {
  struct Case {
    const char* name;
    const char* link_target;  // in the application data folder
    const char* error;  // "migrated" where the run writes every file
  };
  // A file the user may write in a folder they may not is written in place, as truncating it
  // would be.
  const Case cases[] = {
      {"dangling link", "missing/onboarding.json", "No such file or directory (os error 2)"},
      {"link to a writable file in a locked folder", "locked/onboarding.json", "migrated"},
      {"link to a read-only file", "read-only.json", "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Migration m;
    m.legacy.write("settings.json", R"({"language":"en"})");
    m.legacy.write("onboarding.json", R"({"completed":true})");
    ::chmod(m.legacy.path().c_str(), 0755);
    ::chmod(m.app.path().c_str(), 0777);
    // The order matters: the file is placed in the folder before the folder loses its write
    // permission, since an ordinary user could not add it afterwards. The permission is given back
    // at the end of the case so that the folder's entries can be removed again.
    std::filesystem::create_directory(m.app.file("locked"));
    ::chmod(m.app.write("locked/onboarding.json", "{}").c_str(), 0666);
    ::chmod(m.app.file("locked").c_str(), 0555);
    ::chmod(m.app.write("read-only.json", "{}").c_str(), 0444);
    // The destination onboarding.json is the link under test. For the dangling case the folder
    // "missing" is never created.
    std::filesystem::create_symlink(m.app.file(c.link_target), m.app.file("onboarding.json"));

    // The body returns its finding as text instead of using a test assertion, and the text is
    // examined below through run.failures.
    const test::UnprivilegedRun run = test::run_unprivileged([&] {
      auto r = m.run();
      return test::unless_equal("migration", r ? "migrated" : r.error().message(), c.error);
    });
    if (!run.ran) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(run.failures, "");
    const bool migrated = std::string(c.error) == "migrated";
    // settings.json comes first in the table and could be written in every case. Its absence after
    // a failure shows that the later destination was tested before the first write.
    EXPECT_EQ(m.app.exists("settings.json"), migrated);
    if (migrated) {
      // Reads the file inside the locked folder and not the link, to prove that the new value
      // reached the link's target.
      EXPECT_NE(m.app.read("locked/onboarding.json").find("completed"), std::string::npos);
    }
    ::chmod(m.app.file("locked").c_str(), 0755);
  }
}

TEST(Migration, EveryStoreToBeWrittenIsOpenedBeforeTheFirstWrite) {
  Migration m;
  m.legacy.write("settings.json", R"({"language":"en"})");
  m.legacy.write("onboarding.json", R"({"completed":true})");
  // An array passes the check for valid JSON, but a store has to be an object to take a key. The
  // failure therefore comes on opening the store, before settings.json is written.
  m.app.write("onboarding.json", "[1,2]");
  EXPECT_EQ(m.error(), "Store file onboarding.json is not a JSON object");
  EXPECT_FALSE(m.app.exists("settings.json"));
  EXPECT_EQ(m.app.read("onboarding.json"), "[1,2]");

  // A store that fails to open for a reason of its own stops the run just as early.
  m.app.write("onboarding.json", "{}");
  m.legacy.write("recent-files.json", R"({"recent":[]})");
  StoreRegistry registry(m.app.path());
  m.shell.store_hook = [&](const std::string& name) -> Result<std::shared_ptr<JsonStore>> {
    // The recent list is last in the table, so the two earlier stores have already been opened
    // when this fails. Neither may have been written by then.
    if (name == "recent-files.json") return AppError::io("store unavailable");
    return registry.open(name);
  };
  EXPECT_EQ(m.error(), "store unavailable");
  EXPECT_FALSE(m.app.exists("settings.json"));
  EXPECT_EQ(m.app.read("onboarding.json"), "{}");
}

TEST(Migration, AFailedSaveRemovesTheKeyAgainAndKeepsEarlierFiles) {
  Migration m;
  m.legacy.write("settings.json", R"({"language":"en"})");
  m.legacy.write("onboarding.json", R"({"completed":true})");
  m.app.write("blocker", "");
  StoreRegistry registry(m.app.path());
  // The parent of this path is a regular file, so the store can be created but its save must fail.
  // The application folder itself merely lacks onboarding.json, which lets the run get as far as
  // saving.
  auto broken = std::make_shared<JsonStore>(m.app.file("blocker/onboarding.json"));
  m.shell.store_hook = [&](const std::string& name) -> Result<std::shared_ptr<JsonStore>> {
    if (name == "onboarding.json") return broken;
    return registry.open(name);
  };
  EXPECT_EQ(m.error(), "Not a directory (os error 20)");
  // The key was set in memory before the save failed. It has to be taken out again, or a later
  // save through the same shared store would write it after all.
  EXPECT_FALSE(broken->has("completed"));
  EXPECT_EQ(m.app.read("settings.json"), R"({"language":"en"})");
}

TEST(Migration, AStoreThePageHoldsOpenKeepsWhatTheMigrationWrote) {
  Migration m;
  m.legacy.write("onboarding.json", R"({"completed":true})");
  // The page opens its store before the migration runs. The migration must write through this same
  // store, because otherwise the page's later save would put back its older content without
  // "completed".
  auto page = m.shell.open_store("onboarding.json");
  ASSERT_TRUE(page);
  EXPECT_EQ(m.written(), 1u);
  (*page)->set("step", "3");
  // The value passed to set is JSON text, which is why "3" is saved as the number 3 and not as a
  // string.
  ASSERT_TRUE((*page)->save());
  EXPECT_EQ(m.app.read("onboarding.json"), R"({"completed":true,"step":3})");
}

TEST(Migration, PiecesOfTheTable) {
  JsonDocument doc;
  // One incomplete entry makes the whole list invalid, although the first entry is complete and
  // its additional member does no harm.
  doc.Parse(R"([{"path":"a","name":"b","lastOpened":"c","x":1},{"path":"a"}])");
  EXPECT_FALSE(is_valid_recent_list(doc));
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  // Called directly on the incomplete entry, the writer still gives all three keys, with null for
  // the missing ones. In a migration, such a list is refused before it gets this far.
  sanitize_recent_entry(doc[1], writer);
  EXPECT_EQ(json_text(buffer), R"({"path":"a","name":null,"lastOpened":null})");
  JsonDocument empty;
  empty.Parse("[]");
  EXPECT_TRUE(is_valid_recent_list(empty));
  EXPECT_EQ(invalid_json_error("x.json"), AppError::io("Invalid JSON in x.json"));
}

}  // namespace
}  // namespace km
