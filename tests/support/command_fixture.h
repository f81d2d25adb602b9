#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "commands/dispatcher.h"
#include "json/json_writer.h"
#include "state/app_state.h"
#include "support/fake_shell.h"

namespace km::test {

inline constexpr const char* kNotTaken = "<not taken>";

// One AppState, one fake shell and the real dispatcher, with a claim flag of its own unless the
// options name one.
class CommandHarness {
 public:
  explicit CommandHarness(DispatcherOptions options = {}) : dispatcher_(state, shell, with_flag(std::move(options))) {}

  AppState state;
  FakeShell shell;

  // Dispatches and waits for the one reply; {false, kNotTaken} when the name is not taken.
  CommandReply call(const std::string& name, const std::string& args = "{}",
                    std::shared_ptr<ReplyStream> stream = nullptr) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    auto calls = std::make_shared<std::atomic<int>>(0);
    const bool taken = dispatcher_.dispatch_command(CommandRequest{name, args, [promise, calls](CommandReply r) {
                                                             if (calls->fetch_add(1) == 0) promise->set_value(std::move(r));
                                                           }, std::move(stream)});
    if (!taken) return CommandReply{false, kNotTaken};
    CommandReply reply = future.get();
    EXPECT_EQ(calls->load(), 1) << name;
    return reply;
  }

  // The reply's JSON, expecting success.
  std::string ok(const std::string& name, const std::string& args = "{}") {
    CommandReply r = call(name, args);
    EXPECT_TRUE(r.ok) << name << " " << args << " -> " << r.json;
    return whole_json(r);
  }
  // The reply's JSON, expecting failure.
  std::string err(const std::string& name, const std::string& args = "{}") {
    CommandReply r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args << " -> " << r.json;
    return whole_json(r);
  }

  // Puts `track` into the state as an import would, returning its id.
  std::string open(Track track) {
    auto s = state.lock();
    return s->add_track_record(TrackDocument{std::move(track), {}, {}});
  }

  CommandDispatcher& dispatcher() { return dispatcher_; }

 private:
  DispatcherOptions with_flag(DispatcherOptions options) {
    if (options.analytics_launch_claimed == nullptr) options.analytics_launch_claimed = &claimed_;
    if (options.worker_threads == 0) options.worker_threads = 4;
    return options;
  }

  std::atomic<bool> claimed_{false};
  CommandDispatcher dispatcher_;
};

inline rapidjson::Document parse_json(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
  EXPECT_FALSE(doc.HasParseError()) << text;
  return doc;
}

// A member of an object reply (or "" when it has none), as compact JSON.
inline std::string member_json(const std::string& object_json, const char* key) {
  rapidjson::Document doc = parse_json(object_json);
  if (!doc.IsObject() || !doc.HasMember(key)) return "";
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  doc[key].Accept(writer);
  return json_text(buffer);
}

}  // namespace km::test
