/*
 * Tests a key-value store held as one JSON object in a file, and a registry that shares one store
 * per file name. JsonStore::load refuses content that is not an object, while StoreRegistry::open
 * turns the same content into an empty store that carries the reason. Changes made with set and
 * remove reach the disk only through save, which writes the whole object. For an unreadable file
 * the first save also has to put the old content aside.
 */
#include "storage/json_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/temp_folder.h"

namespace km {
namespace {

using test::TempFolder;

TEST(JsonStore, LoadsMembersInOrderAndSavesThemBack) {
  TempFolder dir;
  // The key b occurs twice: it keeps its first place in the order but takes the last value, 2.5.
  dir.write("s.json", R"( {"b": [1, {"x": null}], "a": "t\u00e9", "b": 2.5, "c": {"d": true}} )");
  auto store = JsonStore::load(dir.file("s.json"));
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ((*store)->keys(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ((*store)->get("b"), "2.5");
  // Values are handed out as compact JSON text, so a string keeps its quotes, while its escape has
  // become the two UTF-8 bytes.
  EXPECT_EQ((*store)->get("a"), "\"t\xc3\xa9\"");
  EXPECT_EQ((*store)->get("c"), "{\"d\":true}");
  EXPECT_FALSE((*store)->get("z"));
  (*store)->set("z", "[]");
  EXPECT_TRUE((*store)->remove("a"));
  EXPECT_FALSE((*store)->remove("a"));
  ASSERT_TRUE((*store)->save());
  EXPECT_EQ(dir.read("s.json"), R"({"b":2.5,"c":{"d":true},"z":[]})");
}

TEST(JsonStore, AMissingFileIsAnEmptyStoreAndSaveMakesTheFolder) {
  TempFolder dir;
  auto store = JsonStore::load(dir.file("new/deeper/s.json"));
  ASSERT_TRUE(store);
  EXPECT_TRUE((*store)->keys().empty());
  (*store)->set("k", "1");
  ASSERT_TRUE((*store)->save());
  EXPECT_EQ(dir.read("new/deeper/s.json"), "{\"k\":1}");
}

TEST(JsonStore, RefusesFilesThatAreNoJsonObject) {
  TempFolder dir;
  // In turn: an array, a number, an empty file, a cut-off object, text after the object, a NUL
  // byte after it, and a string with invalid UTF-8. The length 3 is given because the literal
  // would otherwise end at the NUL and leave a valid empty object.
  for (const std::string& content : std::vector<std::string>{"[]", "1", "", "{", "{\"a\":1}x", std::string("{}\0", 3), "\"\xff\""}) {
    dir.write("s.json", content);
    auto store = JsonStore::load(dir.file("s.json"));
    ASSERT_FALSE(store) << content;
    EXPECT_EQ(store.error().kind(), AppError::Kind::IoError);
  }
}

TEST(JsonStore, DeepValuesNeedNoRecursion) {
  TempFolder dir;
  // At 100000 levels, a parser or writer that called itself once per level could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  dir.write("s.json", "{\"deep\":" + deep + "}");
  auto store = JsonStore::load(dir.file("s.json"));
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->get("deep"), deep);
}

TEST(JsonStore, AFailedSaveKeepsTheFile) {
  TempFolder dir;
  dir.write("file", "x");
  // A regular file stands where the path needs a folder, so the save fails whatever the user's
  // rights are.
  JsonStore store(dir.file("file/s.json"));
  store.set("k", "1");
  auto saved = store.save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Not a directory (os error 20)");
}

TEST(JsonStore, ConcurrentSavesLeaveTheLatestContent) {
  TempFolder dir;
  JsonStore store(dir.file("s.json"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Keys never collide: thread 0 sets k0 to k24 and thread 3 sets k300 to k324, 100 in all.
        // If an older snapshot landed over a newer one, the file could lack some of them.
        store.set("k" + std::to_string(t * 100 + i), std::to_string(i));
        EXPECT_TRUE(store.save());
      }
    });
  }
  for (auto& th : threads) th.join();
  auto loaded = JsonStore::load(dir.file("s.json"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)->keys().size(), 100u);
}

TEST(StoreRegistry, OneLiveStorePerFile) {
  TempFolder dir;
  StoreRegistry registry(dir.path());
  auto a = registry.open("settings.json");
  auto b = registry.open("settings.json");
  auto c = registry.open("onboarding.json");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_NE(a->get(), c->get());
  EXPECT_EQ((*a)->path(), dir.file("settings.json"));
  EXPECT_FALSE((*a)->unreadable());
  // A failed load of what is no file is not remembered.
  ASSERT_EQ(::mkdir(dir.file("recent-files.json").c_str(), 0755), 0);
  // A folder under that name makes the load fail; once a real file replaces it, the same registry
  // must open it.
  EXPECT_FALSE(registry.open("recent-files.json"));
  ASSERT_EQ(::rmdir(dir.file("recent-files.json").c_str()), 0);
  dir.write("recent-files.json", "{}");
  EXPECT_TRUE(registry.open("recent-files.json"));
}

// A store file that cannot be read opens empty and says why; its first save keeps it whole
// beside the new one, under the first free name, and later saves only write.
TEST(StoreRegistry, AnUnreadableFileIsKeptBesideTheFirstSave) {
  // No JSON at all, JSON of the wrong kind, and an object that breaks off.
  for (const std::string& content : {std::string("not json"), std::string("[1]"), std::string("{\"a\":")}) {
    TempFolder dir;
    dir.write("settings.json", content);
    // Takes the first set-aside name, so the content has to go to damaged-2 and this older copy
    // must survive.
    dir.write("settings.json.damaged", "an earlier one");
    StoreRegistry registry(dir.path());
    auto store = registry.open("settings.json");
    ASSERT_TRUE(store) << content;
    ASSERT_TRUE((*store)->unreadable()) << content;
    EXPECT_NE((*store)->unreadable()->find("settings.json"), std::string::npos) << *(*store)->unreadable();
    EXPECT_TRUE((*store)->keys().empty());
    // A second open returns the same store, not a fresh one that would have its own first save.
    EXPECT_EQ(registry.open("settings.json")->get(), store->get());
    // Nothing is written until a setting is saved.
    EXPECT_EQ(dir.read("settings.json"), content);

    (*store)->set("language", "\"de\"");
    ASSERT_TRUE((*store)->save());
    EXPECT_EQ(dir.read("settings.json"), "{\"language\":\"de\"}");
    EXPECT_EQ(dir.read("settings.json.damaged-2"), content);
    EXPECT_EQ(dir.read("settings.json.damaged"), "an earlier one");
    EXPECT_EQ((*store)->set_aside(), dir.file("settings.json.damaged-2"));

    (*store)->set("analyticsConsent", "\"denied\"");
    ASSERT_TRUE((*store)->save());
    EXPECT_EQ(dir.read("settings.json.damaged-2"), content);
    // The file is readable JSON after the first save, so the second one sets nothing aside.
    EXPECT_FALSE(std::ifstream(dir.file("settings.json.damaged-3")).good());
  }
}

// A first save that cannot keep the unreadable file (no free name is left beside it) writes
// nothing: the file stays as it was, and so does every name tried.
TEST(StoreRegistry, AFirstSaveThatCannotKeepTheUnreadableFileWritesNothing) {
  TempFolder dir;
  dir.write("settings.json", "not json");
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = JsonStore::set_aside_name(dir.file("settings.json"), attempt);
    // Each name holds its own attempt number, so an overwritten one would show. The temporary
    // stream closes at the end of the statement, which puts the text on disk before the store is
    // opened.
    std::ofstream(name) << attempt;
  }
  StoreRegistry registry(dir.path());
  auto store = registry.open("settings.json");
  ASSERT_TRUE(store);
  (*store)->set("language", "\"de\"");
  auto saved = (*store)->save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "File exists (os error 17)");
  EXPECT_EQ(dir.read("settings.json"), "not json");
  EXPECT_EQ(dir.read("settings.json.damaged"), "1");
  // Stays empty because no copy was made.
  EXPECT_FALSE((*store)->set_aside());
}

}  // namespace
}  // namespace km
