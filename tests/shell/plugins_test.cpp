/*
 * Runs the plug-in commands through the router and the real permission table, with a fake platform
 * underneath, so that each call passes the same checks as one from the page. Replies are compared
 * as JSON text, and side effects are read from the fake's recordings or from files in temporary
 * folders. Most tests share a harness; the settings import test builds its own set with the real
 * application services, because it is about stores shared between commands and plug-ins. The drag
 * and drop payload is built by a plain function and tested directly.
 */
#include "shell/core/plugins/plugins.h"

#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/settings.h"
#include "shell/core/app_services.h"

#include "support/fake_shell.h"
#include "support/shell_fakes.h"
#include "support/temp_folder.h"

namespace km::shell {
namespace {

// Members are built in the order they are declared, and the environment and the router take the
// ones above them, so that order matters. The forwarder refuses everything, which leaves plug-in
// commands as the only ones that can succeed.
struct Harness {
  test::FakePlatform platform;
  km::test::TempFolder app_data;
  km::test::FakeShell services;
  PermissionTable table = build_permission_table();
  EventHub events;
  PluginRegistry plugins;
  PluginEnvironment env{platform, services, table, events, nullptr};
  IpcRouter router{table, plugins, [](CommandRequest) { return false; }};

  Harness() {
    // The folders are filled in before the plug-ins are registered, so registration already finds
    // them in place.
    services.app_data = app_data.path();
    platform.folders.home = "/home/ada";
    platform.folders.executable = "/opt/kestrimondal/kestrimondal";
    register_plugins(plugins, env);
  }

  // Sends one command from the main window and returns its reply. The command and the arguments
  // are pasted into the message unescaped, so args must itself be valid JSON text. The reply must
  // arrive before handle returns, since the callback writes to a local.
  CommandReply call(const std::string& cmd, const std::string& args = "{}") {
    std::optional<CommandReply> got;
    router.handle("app://localhost/", "main", R"({"cmd":")" + cmd + R"(","args":)" + args + "}",
                  [&](CommandReply r) { got = std::move(r); });
    EXPECT_TRUE(got) << cmd << " did not reply";
    // A missing reply is turned into a failed one, so callers can go on reading its fields after
    // the expectation above has been reported.
    return got.value_or(CommandReply{false, "no reply"});
  }
};

// A file that does not exist gives an empty string, the same as an empty file.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StorePlugin, LoadSetSaveGetRoundTrip) {
  Harness h;
  auto rid = h.call("plugin:store|load", R"({"path":"settings.json"})");
  ASSERT_TRUE(rid.ok) << rid.json;
  EXPECT_EQ(h.call("plugin:store|load", R"({"path":"settings.json"})").json, rid.json) << "one live store per file";
  // This is an object left open on purpose: with id 1 it is {"rid":1, and each call adds its
  // remaining arguments and the closing brace.
  const std::string r = R"({"rid":)" + rid.json;
  EXPECT_TRUE(h.call("plugin:store|set", r + R"(,"key":"language","value":"de"})").ok);
  EXPECT_TRUE(h.call("plugin:store|set", r + R"(,"key":"analytics","value":{"consent":false,"n":[1,2]}})").ok);
  // The reply is a pair of value and found flag, so a missing key, [null,false], can be told from
  // a key whose stored value is null.
  EXPECT_EQ(h.call("plugin:store|get", r + R"(,"key":"language"})").json, R"(["de",true])");
  EXPECT_EQ(h.call("plugin:store|get", r + R"(,"key":"missing"})").json, "[null,false]");
  EXPECT_EQ(h.call("plugin:store|has", r + R"(,"key":"analytics"})").json, "true");
  // Keys come back in the order they were set; sorted by name, analytics would be first. The
  // entries and the saved file below rely on the same order.
  EXPECT_EQ(h.call("plugin:store|keys", r + "}").json, R"(["language","analytics"])");
  EXPECT_EQ(h.call("plugin:store|length", r + "}").json, "2");
  EXPECT_EQ(h.call("plugin:store|entries", r + "}").json,
            R"([["language","de"],["analytics",{"consent":false,"n":[1,2]}]])");
  EXPECT_EQ(file_text(h.app_data.path() + "/settings.json"), "") << "nothing is written before save";
  EXPECT_TRUE(h.call("plugin:store|save", r + "}").ok);
  EXPECT_EQ(file_text(h.app_data.path() + "/settings.json"),
            R"({"language":"de","analytics":{"consent":false,"n":[1,2]}})");
  // The reply says whether the key was there, so the second delete of the same key gives false.
  EXPECT_EQ(h.call("plugin:store|delete", r + R"(,"key":"language"})").json, "true");
  EXPECT_EQ(h.call("plugin:store|delete", r + R"(,"key":"language"})").json, "false");
}

TEST(StorePlugin, RefusesBadNamesAndHandles) {
  Harness h;
  // A store name has to be a plain file name: a parent step, an absolute path, a subfolder and an
  // empty name are each refused.
  for (const char* name : {"../settings.json", "/etc/passwd", "a/b.json", "..", ""}) {
    auto r = h.call("plugin:store|load", std::string(R"({"path":")") + name + "\"}");
    EXPECT_FALSE(r.ok) << name;
  }
  EXPECT_EQ(h.call("plugin:store|load", "{}").json, "\"invalid args `path` for command `plugin:store|load`\"");
  EXPECT_EQ(h.call("plugin:store|get", R"({"rid":77,"key":"k"})").json, "\"No store is open under id 77\"");
  // The handle is valid this time, so the refusal below can only come from the missing key.
  auto rid = h.call("plugin:store|load", R"({"path":"onboarding.json"})").json;
  EXPECT_EQ(h.call("plugin:store|get", R"({"rid":)" + rid + "}").json,
            "\"invalid args `key` for command `plugin:store|get`\"");
}

// A broken file loses nothing: it opens empty, says where it is and why, and is kept whole beside
// the file the first save writes.
TEST(StorePlugin, ABrokenFileOpensEmptySaysWhereItIsAndIsKeptBesideTheFirstSave) {
  Harness h;
  const std::string path = h.app_data.path() + "/recent-files.json";
  { std::ofstream(path) << "{not json"; }
  // The stream above is a temporary that closes at the end of its statement, so the broken text is
  // in the file before the load reads it.
  auto r = h.call("plugin:store|load", R"({"path":"recent-files.json"})");
  ASSERT_TRUE(r.ok) << r.json;
  const std::string rid = r.json;
  auto told = h.call("plugin:store|unreadable", R"({"rid":)" + rid + "}");
  ASSERT_TRUE(told.ok) << told.json;
  EXPECT_TRUE(told.json.starts_with("{\"path\":\"" + path + "\",\"reason\":\"Store file recent-files.json is not valid JSON\"}"))
      << told.json;
  EXPECT_EQ(h.call("plugin:store|get", R"({"rid":)" + rid + R"(,"key":"recent"})").json, "[null,false]");
  // Loading and reading leave the broken file untouched; it is moved aside only when a save is
  // about to replace it.
  EXPECT_EQ(file_text(path), "{not json");

  ASSERT_TRUE(h.call("plugin:store|set", R"({"rid":)" + rid + R"(,"key":"recent","value":[]})").ok);
  ASSERT_TRUE(h.call("plugin:store|save", R"({"rid":)" + rid + "}").ok);
  EXPECT_EQ(file_text(path), R"({"recent":[]})");
  // The copy takes the full file name plus .damaged and holds the old text unchanged.
  EXPECT_EQ(file_text(path + ".damaged"), "{not json");

  // A file that was read says nothing.
  auto fine = h.call("plugin:store|load", R"({"path":"settings.json"})").json;
  // This test never wrote settings.json, so a store without a file has nothing to report either.
  EXPECT_EQ(h.call("plugin:store|unreadable", R"({"rid":)" + fine + "}").json, "null");
}

// The shell as the application puts it together: one set of services for the commands and the
// plug-ins, so the page's open stores and the settings import meet in one store per file.
TEST(StorePlugin, WritesOfThePageAfterASettingsImportKeepTheImportedKeys) {
  test::FakePlatform platform;
  km::test::TempFolder home;
  km::test::TempFolder legacy;
  platform.folders.home = home.path();
  // An absolute data folder takes the place of .local/share below home, so the application's files
  // end up in the folder read at the end of the test.
  platform.folders.xdg_data_home = home.path() + "/data";
  AppShellServices services(platform);
  PermissionTable table = build_permission_table();
  EventHub events;
  PluginRegistry plugins;
  PluginEnvironment env{platform, services, table, events, nullptr};
  register_plugins(plugins, env);
  IpcRouter router{table, plugins, [](CommandRequest) { return false; }};
  // Unlike the harness method, this one expects every call to succeed, so a refused step is
  // reported where it happens.
  auto call = [&](const std::string& cmd, const std::string& args) {
    std::optional<CommandReply> got;
    router.handle("app://localhost/", "main", R"({"cmd":")" + cmd + R"(","args":)" + args + "}",
                  [&](CommandReply r) { got = std::move(r); });
    EXPECT_TRUE(got && got->ok) << cmd << " " << args << ": " << (got ? got->json : "no reply");
    return got ? got->json : std::string();
  };

  // The page has read its settings and its recent list at start, before the import.
  const std::string settings = R"({"rid":)" + call("plugin:store|load", R"({"path":"settings.json"})");
  const std::string recent = R"({"rid":)" + call("plugin:store|load", R"({"path":"recent-files.json"})");
  // This proves that the page's store was open and empty before the import, which is the state
  // that must not survive it.
  EXPECT_EQ(call("plugin:store|get", settings + R"(,"key":"language"})"), "[null,false]");

  legacy.write("settings.json", R"({"language":"fr","analyticsConsent":"granted"})");
  legacy.write("recent-files.json", R"({"recent":[{"path":"/old/a.gpx","name":"A","lastOpened":"2024-01-01"}]})");
  // The import asks the platform for a folder, and this is the answer it gets.
  platform.open_answer = std::vector<std::string>{legacy.path()};
  auto written = migrate_direct_data(services);
  // There are two layers: the outer one fails with an error, and the inner one is empty when the
  // folder choice was cancelled. Both must hold a value before the count is read.
  ASSERT_TRUE(written && *written) << (written ? "cancelled" : written.error().message());
  // The count matches the two files, not the three keys they contain.
  EXPECT_EQ(**written, 2u);

  // A consent change, then an import of a track that puts itself first in the recent list.
  call("plugin:store|set", settings + R"(,"key":"analyticsConsent","value":"denied"})");
  // A save writes the store as a whole. If the page's store still had its content from before the
  // import, this would drop the imported language.
  call("plugin:store|save", settings + "}");
  // The handle was opened before the import and is not loaded again, yet it must show the imported
  // list.
  const std::string imported = call("plugin:store|get", recent + R"(,"key":"recent"})");
  EXPECT_EQ(imported, R"([[{"path":"/old/a.gpx","name":"A","lastOpened":"2024-01-01"}],true])");
  call("plugin:store|set", recent + R"(,"key":"recent","value":[{"path":"/new/b.gpx","name":"B","lastOpened":"2026-01-01"},)"
                                     R"({"path":"/old/a.gpx","name":"A","lastOpened":"2024-01-01"}]})");
  call("plugin:store|save", recent + "}");

  const std::string data = home.path() + "/data/com.kestrimondal.desktop/";
  // Each value has a different origin: the language comes from the import, the consent from the
  // page's later change.
  EXPECT_EQ(file_text(data + "settings.json"), R"({"language":"fr","analyticsConsent":"denied"})");
  EXPECT_EQ(file_text(data + "recent-files.json"),
            R"({"recent":[{"path":"/new/b.gpx","name":"B","lastOpened":"2026-01-01"},)"
            R"({"path":"/old/a.gpx","name":"A","lastOpened":"2024-01-01"}]})");
}

TEST(OpenerPlugin, OpensOnlyUrlsInScope) {
  Harness h;
  EXPECT_TRUE(h.call("plugin:opener|open_url", R"({"url":"https://www.openstreetmap.org/copyright"})").ok);
  EXPECT_TRUE(h.call("plugin:opener|open_url", R"({"url":"mailto:a@example.org"})").ok);
  auto refused = h.call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Not allowed to open url file:///etc/passwd\"");
  // The raw string needs the delimiter x because the link contains a closing parenthesis followed
  // by a quote, which would otherwise end it early.
  EXPECT_FALSE(h.call("plugin:opener|open_url", R"x({"url":"javascript:alert(1)"})x").ok);
  // Comparing the whole list shows that the two refused links never reached the platform.
  EXPECT_EQ(h.platform.opened_uris,
            (std::vector<std::string>{"https://www.openstreetmap.org/copyright", "mailto:a@example.org"}));
  EXPECT_TRUE(h.call("plugin:opener|reveal_item_in_dir", R"({"path":"/home/ada/out.gpx"})").ok);
  // A relative path is refused, and the list below confirms that nothing was revealed for it.
  EXPECT_FALSE(h.call("plugin:opener|reveal_item_in_dir", R"({"path":"out.gpx"})").ok);
  EXPECT_EQ(h.platform.revealed, std::vector<std::string>{"/home/ada/out.gpx"});
}

TEST(DialogPlugin, AnswersAsThePageExpects) {
  Harness h;
  h.platform.open_answer = std::vector<std::string>{"/t/a.gpx", "/t/b.fit"};
  // With multiple set, the answer is an array, and the filter's extensions must reach the platform
  // without a change.
  EXPECT_EQ(h.call("plugin:dialog|open",
                   R"({"multiple":true,"filters":[{"name":"GPX and FIT files","extensions":["gpx","fit"]}]})")
                .json,
            R"(["/t/a.gpx","/t/b.fit"])");
  ASSERT_EQ(h.platform.open_requests.size(), 1u);
  EXPECT_TRUE(h.platform.open_requests[0].multiple);
  ASSERT_EQ(h.platform.open_requests[0].filters.size(), 1u);
  EXPECT_EQ(h.platform.open_requests[0].filters[0].extensions, (std::vector<std::string>{"gpx", "fit"}));
  // The fake still answers with two paths, but without multiple the page gets just the first one,
  // as a string and not as an array.
  EXPECT_EQ(h.call("plugin:dialog|open", R"({"defaultPath":"/t/a.gpx","title":"Select"})").json, R"("/t/a.gpx")");
  EXPECT_EQ(h.platform.open_requests[1].default_path, "/t/a.gpx");
  // An empty answer stands for a cancelled dialog. The page then gets null, even when it asked for
  // several files.
  h.platform.open_answer.reset();
  EXPECT_EQ(h.call("plugin:dialog|open", R"({"multiple":true})").json, "null");

  h.platform.save_answer = "/t/out.fit";
  EXPECT_EQ(h.call("plugin:dialog|save", R"({"defaultPath":"ride.fit"})").json, R"("/t/out.fit")");
  h.platform.save_answer.reset();
  EXPECT_EQ(h.call("plugin:dialog|save", "{}").json, "null");

  h.platform.message_answer = false;
  // Confirm passes the user's answer on, while a plain message replies null although the fake's
  // answer is still false.
  EXPECT_EQ(h.call("plugin:dialog|confirm", R"({"message":"Discard?"})").json, "false");
  EXPECT_TRUE(h.platform.messages.back().ask);
  EXPECT_EQ(h.call("plugin:dialog|message", R"({"message":"Saved","kind":"warning"})").json, "null");
  EXPECT_EQ(h.platform.messages.back().kind, MessageKind::Warning);
}

TEST(OsAndPathPlugins, AnswerFromThePlatform) {
  Harness h;
  EXPECT_EQ(h.call("plugin:os|locale").json, R"("en-US")");
  // The locale is changed after the plug-ins were registered, so the command has to ask the
  // platform on each call and not keep an earlier value.
  h.platform.locale = "de_CH.UTF-8";
  EXPECT_EQ(h.call("plugin:os|locale").json, R"("de-CH")");
  EXPECT_EQ(h.call("plugin:os|platform").json, R"("linux")");
  // The refusal comes from the ACL and not as "not found", so the command is registered but has no
  // grant.
  EXPECT_EQ(h.call("plugin:os|hostname").json, "\"Command plugin:os|hostname not allowed by ACL\"");
  // The resource folder is the one that holds the executable, and the relative path is joined
  // below it. The path may be left out, as in the next call, which gives the folder itself.
  EXPECT_EQ(h.call("plugin:path|resolve_directory", R"({"directory":"Resource","path":"resources/demo-track.gpx"})").json,
            R"("/opt/kestrimondal/resources/demo-track.gpx")");
  EXPECT_EQ(h.call("plugin:path|resolve_directory", R"({"directory":"Document"})").json, R"("/home/ada/Documents")");
  EXPECT_FALSE(h.call("plugin:path|resolve_directory", R"({"directory":"Resource","path":"../../etc/passwd"})").ok);
  EXPECT_FALSE(h.call("plugin:path|resolve_directory", R"({"directory":"Nowhere"})").ok);
  EXPECT_EQ(h.call("plugin:path|join", R"({"paths":["/home/ada","tracks","a.gpx"]})").json, R"("/home/ada/tracks/a.gpx")");
  EXPECT_EQ(h.call("plugin:path|dirname", R"({"path":"/home/ada/a.gpx"})").json, R"("/home/ada")");
  EXPECT_EQ(h.call("plugin:path|basename", R"({"path":"/home/ada/a.gpx"})").json, R"("a.gpx")");
  // The extension comes back without its dot.
  EXPECT_EQ(h.call("plugin:path|extname", R"({"path":"/home/ada/a.gpx"})").json, R"("gpx")");
}

TEST(EventPlugin, DeliversOnlyToListenedEvents) {
  Harness h;
  // Emitting without a listener succeeds but runs nothing in the page.
  EXPECT_TRUE(h.call("plugin:event|emit", R"({"event":"ping","payload":1})").ok);
  EXPECT_TRUE(h.platform.page_scripts.empty()) << "no listener, no script";
  // The reply repeats the handler number, and the page later passes that number as eventId to stop
  // listening.
  EXPECT_EQ(h.call("plugin:event|listen", R"({"event":"ping","handler":3})").json, "3");
  EXPECT_TRUE(h.call("plugin:event|emit", R"({"event":"ping","payload":{"n":1}})").ok);
  ASSERT_EQ(h.platform.page_scripts.size(), 1u);
  // The payload goes into the script as JSON text, so an object arrives in the page as an object
  // and needs no parsing there.
  EXPECT_EQ(h.platform.page_scripts[0], R"(window.__KESTRIMONDAL__.__deliver("ping",{"n":1});)");
  EXPECT_TRUE(h.call("plugin:event|unlisten", R"({"event":"ping","eventId":3})").ok);
  EXPECT_TRUE(h.call("plugin:event|emit", R"({"event":"ping"})").ok);
  // The count is still one, so the event emitted after unlisten produced no script.
  EXPECT_EQ(h.platform.page_scripts.size(), 1u);
  EXPECT_FALSE(h.call("plugin:event|listen", R"({"event":"ping"})").ok);
}

TEST(ProcessAndAppPlugins, RestartIsGrantedAndExitIsNot) {
  Harness h;
  EXPECT_TRUE(h.call("plugin:process|restart").ok);
  EXPECT_EQ(h.platform.restarts, 1);
  EXPECT_EQ(h.call("plugin:process|exit", R"({"code":0})").json, "\"Command plugin:process|exit not allowed by ACL\"");
  EXPECT_EQ(h.call("plugin:app|name").json, R"("Kestrimondal")");
  // The version is pinned as text, so a new application version means changing this line too.
  EXPECT_EQ(h.call("plugin:app|version").json, R"("1.1.1")");
  EXPECT_EQ(h.call("plugin:app|identifier").json, R"("com.kestrimondal.desktop")");
}

TEST(DragDropPayload, HasPathsAndPositionsAsDescribed) {
  // Coordinates are written as floating-point numbers, so 10 appears as 10.0. No refusedNames
  // member appears while that list is empty.
  EXPECT_EQ(drag_drop_payload(DragDropKind::Enter, {{"/t/a b.gpx", "/t/é.fit"}, {}}, 10, 20.5),
            R"({"type":"enter","paths":["/t/a b.gpx","/t/é.fit"],"position":{"x":10.0,"y":20.5}})");
  // A path is passed in but must not appear, because an over event carries the position alone.
  EXPECT_EQ(drag_drop_payload(DragDropKind::Over, {{"/ignored"}, {}}, 1, 2), R"({"type":"over","position":{"x":1.0,"y":2.0}})");
  EXPECT_EQ(drag_drop_payload(DragDropKind::Drop, {{"/t/a.gpx"}, {}}, 3, 4),
            R"({"type":"drop","paths":["/t/a.gpx"],"position":{"x":3.0,"y":4.0}})");
  // Leave has neither paths nor a position, even though coordinates are passed in.
  EXPECT_EQ(drag_drop_payload(DragDropKind::Leave, {}, 0, 0), R"({"type":"leave"})");
  // Files the page could not name back are listed apart, on the events that carry paths only.
  const DraggedFiles mixed{{"/t/a.gpx"}, {"caf�.gpx"}};
  // The refused name gets its own list between paths and position, and the usable path is still
  // delivered.
  EXPECT_EQ(drag_drop_payload(DragDropKind::Drop, mixed, 3, 4),
            R"({"type":"drop","paths":["/t/a.gpx"],"refusedNames":["caf�.gpx"],"position":{"x":3.0,"y":4.0}})");
  EXPECT_EQ(drag_drop_payload(DragDropKind::Over, mixed, 1, 2), R"({"type":"over","position":{"x":1.0,"y":2.0}})");
}

}  // namespace
}  // namespace km::shell
