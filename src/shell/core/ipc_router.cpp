#include "shell/core/ipc_router.h"

#include <utility>

#include <rapidjson/error/en.h>

#include "json/json_writer.h"
#include "shell/core/page_transport.h"

namespace km::shell {

std::string_view reply_json(const CommandReply& reply) {
  const std::string_view head = json_head(reply);
  return head.empty() ? std::string_view("null") : head;
}

bool is_app_page_uri(std::string_view uri) { return uri.starts_with(kAppPagePrefix); }

void PluginRegistry::add(std::string_view plugin, std::string_view command, PluginHandler handler) {
  handlers_["plugin:" + std::string(plugin) + "|" + std::string(command)] = std::move(handler);
}

const PluginHandler* PluginRegistry::find(std::string_view key) const {
  auto it = handlers_.find(key);
  return it == handlers_.end() ? nullptr : &it->second;
}

IpcRouter::IpcRouter(const PermissionTable& table, const PluginRegistry& plugins, InvokeHandler invoke)
    : table_(table), plugins_(plugins), invoke_(std::move(invoke)) {}

namespace {

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;

// Copying and writing a parsed value recurses once per nesting level, so a message nested
// deeper than any command needs is refused before it is parsed.
constexpr int kMaxNesting = 128;

bool nested_too_deeply(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxNesting) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

}  // namespace

void IpcRouter::handle(std::string_view page_uri, std::string_view window_label, std::string_view message,
                       ReplyFn reply, std::shared_ptr<ReplyStream> stream) const {
  // A message that finds no memory on its way in (its parse, its copies) is refused with an error
  // of its own; the exception must not unwind into the web view's message loop. Once handed on,
  // the message is replied by whoever took it, and `reply` here is empty or never throws.
  try {
    route(page_uri, window_label, message, reply, std::move(stream));
  } catch (...) {
    try {
      if (reply) reply(refusal("Not enough memory to take the request"));
    } catch (...) {
    }
  }
}

void IpcRouter::route(std::string_view page_uri, std::string_view window_label, std::string_view message,
                      ReplyFn& reply, std::shared_ptr<ReplyStream> stream) const {
  if (!is_app_page_uri(page_uri)) {
    reply(refusal("IPC is only available to the application's own page"));
    return;
  }
  if (nested_too_deeply(message)) {
    reply(refusal("malformed IPC message: nested too deeply"));
    return;
  }
  auto doc = std::make_shared<JsonDocument>();
  doc->Parse<kParseFlags>(message.data(), message.size());
  if (doc->HasParseError() || !doc->IsObject()) {
    reply(refusal("malformed IPC message"));
    return;
  }
  std::string cmd;
  if (!string_member(*doc, "cmd", cmd)) {
    reply(refusal("malformed IPC message: no command name"));
    return;
  }
  auto args = std::make_shared<JsonDocument>();
  args->SetObject();
  if (const JsonValue* a = member(*doc, "args"); a != nullptr && !a->IsNull()) {
    if (!a->IsObject()) {
      reply(refusal("invalid args for command `" + cmd + "`: expected an object"));
      return;
    }
    args->CopyFrom(*a, args->GetAllocator());
  }

  if (cmd.starts_with("plugin:")) {
    const PluginHandler* handler = plugins_.find(cmd);
    Caller caller{window_label, true};
    if (auto refused = check_plugin_command(table_, cmd, caller, handler != nullptr)) {
      reply(refusal(*refused));
      return;
    }
    (*handler)(PluginCall{cmd, std::move(args), std::move(reply)});
    return;
  }

  // The commands read the arguments as parsed here: nothing is written out to be parsed again.
  CommandRequest request{cmd, {}, reply, std::move(stream), std::move(args)};
  if (!invoke_ || !invoke_(std::move(request))) reply(refusal(not_found_text(cmd)));
}

const JsonValue* member(const JsonValue& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

bool string_member(const JsonValue& object, const char* name, std::string& out) {
  const JsonValue* v = member(object, name);
  if (v == nullptr || !v->IsString()) return false;
  out.assign(v->GetString(), v->GetStringLength());
  return true;
}

CommandReply bad_argument(std::string_view command_key, std::string_view arg_key) {
  return refusal("invalid args `" + std::string(arg_key) + "` for command `" + std::string(command_key) + "`");
}

CommandReply ok_json(const JsonValue& value) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  value.Accept(writer);
  return {true, json_text(buffer)};
}

CommandReply ok_string(std::string_view text) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  write_string(writer, text);
  return {true, json_text(buffer)};
}

CommandReply ok_null() { return {true, "null"}; }

}  // namespace km::shell
