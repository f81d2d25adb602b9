/*
 * Drives the router with raw message texts, as a page would send them, and checks the one reply
 * each message gets. A harness joins a real permission table to two recording plug-in commands and
 * a forwarder that knows a single application command. Tests look at the reply and at the two
 * recordings, because a refused message must also leave no trace of having run. The last test
 * checks how a finished reply is turned into JSON text.
 */
#include "shell/core/ipc_router.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_writer.h"

namespace km::shell {
namespace {

constexpr const char* kPage = "app://localhost/index.html";

// The arguments a forwarded request carries, as text.
std::string args_text(const CommandRequest& r) {
  // The arguments come either as a parsed value or as text already; without the parsed value, the
  // text is the whole answer.
  if (!r.args) return r.args_json;
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  r.args->Accept(writer);
  return json_text(buffer);
}

// The router is built from the table and the registry, so both are declared before it. Its
// forwarder captures this, so a harness must stay where it was built.
struct Harness {
  PermissionTable table = build_permission_table();
  PluginRegistry plugins;
  std::vector<CommandRequest> forwarded;
  std::vector<std::string> plugin_calls;
  IpcRouter router{table, plugins, [this](CommandRequest r) {
                     // Returning false says that the application has no such command; this is how
                     // "nope" ends as "not found".
                     if (r.name != "list_files") return false;
                     forwarded.push_back(r);
                     r.reply({true, "[]"});
                     return true;
                   }};

  Harness() {
    auto record = [this](PluginCall c) {
      plugin_calls.push_back(c.key);
      c.reply(ok_null());
    };
    plugins.add("store", "get", record);
    plugins.add("process", "exit", record);
  }

  // The one reply of one message.
  std::optional<CommandReply> send(std::string_view message, const char* page = kPage, const char* window = "main") {
    // The callback writes to locals of this method, so the reply has to arrive before handle
    // returns. Counting replies also catches a second one, which the optional alone would hide.
    std::optional<CommandReply> got;
    int replies = 0;
    router.handle(page, window, message, [&](CommandReply r) {
      got = std::move(r);
      ++replies;
    });
    EXPECT_EQ(replies, 1) << message;
    return got;
  }
};

TEST(IpcRouter, ForwardsApplicationCommandsWithTheirArguments) {
  Harness h;
  // The number is 2^64 - 1, which a double cannot hold exactly, so it would come out changed if it
  // passed through floating point on the way.
  auto r = h.send(R"({"cmd":"list_files","args":{"big":18446744073709551615,"x":0.1}})");
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(r->json, "[]");
  ASSERT_EQ(h.forwarded.size(), 1u);
  EXPECT_EQ(args_text(h.forwarded[0]), R"({"big":18446744073709551615,"x":0.1})");
  h.send(R"({"cmd":"list_files"})");
  EXPECT_EQ(args_text(h.forwarded[1]), "{}");
}

TEST(IpcRouter, RefusesWithPlainTexts) {
  Harness h;
  struct Case {
    const char* message;
    const char* page;
    const char* refusal;
  };
  // The plug-in cases differ by registration: process|exit is registered here but not granted, so
  // the ACL refuses it, while os|hostname is not registered and is therefore not found. The page
  // whose host merely begins with localhost shows that a bare prefix comparison is not enough.
  const Case cases[] = {
      {R"({"cmd":"nope"})", kPage, "\"Command nope not found\""},
      {R"({"cmd":"plugin:process|exit"})", kPage, "\"Command plugin:process|exit not allowed by ACL\""},
      {R"({"cmd":"plugin:os|hostname"})", kPage, "\"Command plugin:os|hostname not found\""},
      {R"({"cmd":"list_files"})", "https://evil.example/", "\"IPC is only available to the application's own page\""},
      {R"({"cmd":"list_files"})", "app://localhost.evil.example/", "\"IPC is only available to the application's own page\""},
      {R"({"cmd":"list_files"})", "", "\"IPC is only available to the application's own page\""},
      {R"({"cmd":"list_files","args":[1]})", kPage, "\"invalid args for command `list_files`: expected an object\""},
      {R"({"args":{}})", kPage, "\"malformed IPC message: no command name\""},
      {R"({"cmd":"list_files")", kPage, "\"malformed IPC message\""},
      {R"("list_files")", kPage, "\"malformed IPC message\""},
  };
  for (const auto& c : cases) {
    auto r = h.send(c.message, c.page);
    ASSERT_TRUE(r) << c.message;
    EXPECT_FALSE(r->ok) << c.message;
    EXPECT_EQ(r->json, c.refusal) << c.message << " from " << c.page;
  }
  EXPECT_TRUE(h.forwarded.empty());
  EXPECT_TRUE(h.plugin_calls.empty()) << "a refused plug-in command never runs";
}

TEST(IpcRouter, RunsGrantedPluginCommandsForTheMainWindowOnly) {
  Harness h;
  auto r = h.send(R"({"cmd":"plugin:store|get","args":{"rid":1,"key":"k"}})");
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(h.plugin_calls, std::vector<std::string>{"plugin:store|get"});
  // Only the window label differs from the call that succeeded, and the recorded calls stay at
  // one.
  r = h.send(R"({"cmd":"plugin:store|get"})", kPage, "other");
  EXPECT_EQ(r->json, "\"Command plugin:store|get not allowed by ACL\"");
  EXPECT_EQ(h.plugin_calls.size(), 1u);
}

TEST(IpcRouter, DeeplyNestedArgumentsDoNotExhaustTheStack) {
  Harness h;
  // The message is valid JSON with 200000 nested arrays, so the refusal is due to depth alone and
  // has its own text.
  std::string deep = R"({"cmd":"list_files","args":{"a":)" + std::string(200000, '[') + std::string(200000, ']') + "}}";
  auto r = h.send(deep);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->json, "\"malformed IPC message: nested too deeply\"");
  EXPECT_TRUE(h.forwarded.empty());
  // Brackets inside strings do not count, and ordinary nesting passes.
  r = h.send(R"({"cmd":"list_files","args":{"s":")" + std::string(1000, '[') + R"(","a":[[[{"b":[1]}]]]}})");
  EXPECT_TRUE(r->ok) << r->json;
}

TEST(ReplyJson, CarriesTheRawValueOrError) {
  EXPECT_EQ(reply_json({true, R"({"id":"track_1"})"}), R"({"id":"track_1"})");
  // An empty success text becomes null, so the page still receives valid JSON.
  EXPECT_EQ(reply_json({true, ""}), "null");
  EXPECT_EQ(reply_json({false, R"({"TrackNotFound":"track_9"})"}), R"({"TrackNotFound":"track_9"})");
  // A refusal is plain text that becomes a JSON string, with its inner quotes escaped.
  EXPECT_EQ(reply_json(refusal("say \"no\"")), R"("say \"no\"")");
}

}  // namespace
}  // namespace km::shell
