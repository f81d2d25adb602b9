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
#include "commands/shell_services.h"
#include "json/json_writer.h"
#include "state/app_state.h"
#include "storage/json_store.h"

namespace km::test {

// The shell as the commands see it: a scripted folder dialog, an application data folder and the
// stores of that folder. `store_hook`, when set, answers open_store instead of the registry.
class FakeShell : public ShellServices {
 public:
  std::optional<std::string> picked;
  std::optional<std::string> app_data;
  std::atomic<int> picks{0};
  std::function<Result<std::shared_ptr<JsonStore>>(const std::string&)> store_hook;
  // When set, answers the dialog instead of `picked` (for example by blocking until released).
  std::function<std::optional<std::string>()> pick_hook;

  std::optional<std::string> pick_folder() override {
    ++picks;
    if (pick_hook) return pick_hook();
    return picked;
  }
  Result<std::string> app_data_dir() override {
    if (!app_data) return AppError::io("no application data folder");
    return *app_data;
  }
  Result<std::shared_ptr<JsonStore>> open_store(const std::string& file_name) override {
    if (store_hook) return store_hook(file_name);
    std::lock_guard lock(mutex_);
    if (!app_data) return AppError::io("no application data folder");
    if (!registry_) registry_ = std::make_unique<StoreRegistry>(*app_data);
    return registry_->open(file_name);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<StoreRegistry> registry_;
};

inline constexpr const char* kNotTaken = "<not taken>";

// One AppState, one fake shell and the real dispatcher, with a claim flag of its own.
class CommandHarness {
 public:
  explicit CommandHarness(DispatcherOptions options = {}) : dispatcher_(state, shell, with_flag(std::move(options))) {}

  AppState state;
  FakeShell shell;

  // Dispatches and waits for the one reply; {false, kNotTaken} when the name is not taken.
  CommandReply call(const std::string& name, const std::string& args = "{}") {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    auto calls = std::make_shared<std::atomic<int>>(0);
    const bool taken = dispatcher_.dispatch(CommandRequest{name, args, [promise, calls](CommandReply r) {
                                                             if (calls->fetch_add(1) == 0) promise->set_value(std::move(r));
                                                           }});
    if (!taken) return CommandReply{false, kNotTaken};
    CommandReply reply = future.get();
    EXPECT_EQ(calls->load(), 1) << name;
    return reply;
  }

  // The reply's JSON, expecting success.
  std::string ok(const std::string& name, const std::string& args = "{}") {
    CommandReply r = call(name, args);
    EXPECT_TRUE(r.ok) << name << " " << args << " -> " << r.json;
    return r.json;
  }
  // The reply's JSON, expecting failure.
  std::string err(const std::string& name, const std::string& args = "{}") {
    CommandReply r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args << " -> " << r.json;
    return r.json;
  }

  // Puts `track` into the state as an import would, returning its id.
  std::string open(Track track) {
    auto s = state.lock();
    return s->add_parsed_file(std::move(track));
  }

  CommandDispatcher& dispatcher() { return dispatcher_; }

 private:
  DispatcherOptions with_flag(DispatcherOptions options) {
    options.analytics_launch_claimed = &claimed_;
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
