// Development harness: runs the real command dispatcher over JSON lines.
//
//   kestrimondal-ipc [--app-data DIR] [--pick DIR | --pick-cancel]
//
// Reads one request per line on standard input, {"id": ANY, "cmd": NAME, "args": OBJECT} (args
// may be left out), dispatches each as soon as it is read, and prints one line per reply in
// completion order: {"id": ..., "ok": RESULT} or {"id": ..., "err": ERROR}. Ends when the input
// ends and every reply is out.

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_memory.h"

#include "commands/dispatcher.h"
#include "commands/shell_services.h"
#include "json/json_writer.h"
#include "state/app_state.h"
#include "storage/json_store.h"

namespace {

class HarnessServices : public km::ShellServices {
 public:
  HarnessServices(std::optional<std::string> app_data, std::optional<std::string> pick)
      : app_data_(std::move(app_data)), pick_(std::move(pick)) {
    if (app_data_) registry_ = std::make_unique<km::StoreRegistry>(*app_data_);
  }

  std::optional<std::string> pick_folder() override { return pick_; }

  km::Result<std::string> app_data_dir() override {
    if (!app_data_) return km::AppError::io("No application data folder (start with --app-data DIR)");
    return *app_data_;
  }

  km::Result<std::shared_ptr<km::JsonStore>> open_store(const std::string& file_name) override {
    if (!registry_) return km::AppError::io("No application data folder (start with --app-data DIR)");
    return registry_->open(file_name);
  }

 private:
  std::optional<std::string> app_data_;
  std::optional<std::string> pick_;
  std::unique_ptr<km::StoreRegistry> registry_;
};

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag |
                                 rapidjson::kParseValidateEncodingFlag;

// Compact text of a parsed value. Value::Accept recurses once per nesting level, so a deeply
// nested request line would overflow the stack; this walks with a stack of its own instead.
std::string compact(const km::JsonValue& root) {
  km::JsonBuffer buffer;
  km::JsonWriter writer(buffer);
  struct Frame {
    const km::JsonValue* value;
    rapidjson::SizeType next;
  };
  std::vector<Frame> open;
  const auto enter = [&](const km::JsonValue& v) {
    if (v.IsObject()) {
      writer.StartObject();
      open.push_back({&v, 0});
    } else if (v.IsArray()) {
      writer.StartArray();
      open.push_back({&v, 0});
    } else {
      v.Accept(writer);  // a scalar: no nesting
    }
  };
  enter(root);
  while (!open.empty()) {
    const Frame top = open.back();
    if (top.value->IsArray()) {
      if (top.next == top.value->Size()) {
        writer.EndArray();
        open.pop_back();
        continue;
      }
      ++open.back().next;
      enter((*top.value)[top.next]);
    } else {
      if (top.next == top.value->MemberCount()) {
        writer.EndObject();
        open.pop_back();
        continue;
      }
      ++open.back().next;
      const auto& member = *(top.value->MemberBegin() + top.next);
      writer.Key(member.name.GetString(), member.name.GetStringLength());
      enter(member.value);
    }
  }
  return km::json_text(buffer);
}

std::string json_string(const std::string& text) {
  km::JsonBuffer buffer;
  km::JsonWriter writer(buffer);
  km::write_string(writer, text);
  return km::json_text(buffer);
}

class Output {
 public:
  void line(const std::string& id, bool ok, const std::string& value) { line(id, km::CommandReply{ok, value}); }

  // Writes the reply's pieces one after another: joining a long reply into one text would need
  // as much memory again, which may not be there. Allocates nothing, so it cannot fail.
  void line(const std::string& id, const km::CommandReply& reply) noexcept {
    static constexpr std::string_view kOk = ",\"ok\":", kErr = ",\"err\":";
    const std::string_view outcome = reply.ok ? kOk : kErr;
    std::lock_guard lock(mutex_);
    std::fwrite("{\"id\":", 1, 6, stdout);
    std::fwrite(id.data(), 1, id.size(), stdout);
    std::fwrite(outcome.data(), 1, outcome.size(), stdout);
    const std::string_view head = km::json_head(reply);
    std::fwrite(head.data(), 1, head.size(), stdout);
    for (const auto& piece : reply.more_json) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fwrite("}\n", 1, 2, stdout);
    std::fflush(stdout);
  }

  void begin() {
    std::lock_guard lock(mutex_);
    ++outstanding_;
  }
  void end() {
    std::lock_guard lock(mutex_);
    if (--outstanding_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return outstanding_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t outstanding_ = 0;
};

int usage() {
  std::fputs("usage: kestrimondal-ipc [--app-data DIR] [--pick DIR | --pick-cancel]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> app_data;
  std::optional<std::string> pick;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--app-data" && i + 1 < argc) {
      app_data = argv[++i];
    } else if (arg == "--pick" && i + 1 < argc) {
      pick = argv[++i];
    } else if (arg == "--pick-cancel") {
      pick.reset();
    } else {
      return usage();
    }
  }

  HarnessServices services(app_data, pick);
  km::AppState state;
  Output output;
  {
    km::CommandDispatcher dispatcher(state, services);
    // A request that finds no memory on its way in (the line, its parse, its copies) is refused
    // with an answer of its own, and the harness reads on.
    static const std::string kNoId = "null";
    const km::CommandReply refused = km::static_error_reply(R"("Not enough memory to take the request")");
    std::string line;
    while (true) {
      if (!std::getline(std::cin, line)) {
        if (!std::cin.bad() || std::cin.eof()) break;
        std::cin.clear();
        std::string().swap(line);
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        output.line(kNoId, refused);
        continue;
      }
      std::optional<std::string> id;
      try {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        km::JsonDocument parsed;
        parsed.Parse<kParseFlags>(line.data(), line.size());
        const km::JsonValue& request = parsed;
        if (parsed.HasParseError() || !request.IsObject()) {
          output.line("null", false, json_string("invalid request line: not a JSON object"));
          continue;
        }
        const auto id_it = request.FindMember("id");
        id = id_it == request.MemberEnd() ? "null" : compact(id_it->value);
        const auto cmd_it = request.FindMember("cmd");
        if (cmd_it == request.MemberEnd() || !cmd_it->value.IsString()) {
          output.line(*id, false, json_string("invalid request line: \"cmd\" must be a string"));
          continue;
        }
        std::string args = "{}";
        if (const auto args_it = request.FindMember("args"); args_it != request.MemberEnd()) {
          args = compact(args_it->value);
        }
        const std::string name(cmd_it->value.GetString(), cmd_it->value.GetStringLength());

        km::CommandRequest call{name, std::move(args), [&output, id = *id](km::CommandReply reply) {
                                  output.line(id, reply);
                                  output.end();
                                }};
        output.begin();  // once nothing before the dispatch can fail
        if (!dispatcher.dispatch_command(std::move(call))) {
          output.end();
          output.line(*id, false, json_string(km::not_found_text(name)));
        }
      } catch (...) {
        output.line(id ? *id : kNoId, refused);
      }
    }
    output.wait_idle();
  }
  return 0;
}
