#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "json/json_memory.h"

#include "commands/dispatcher.h"
#include "commands/reply.h"
#include "shell/core/permissions.h"

namespace km::shell {

// The page sends one JSON text per call: {"cmd": "<name>", "args": {...}} ("args" may be left
// out, meaning {}). The shell answers each call once with the reply's outcome and one JSON text:
// the command's result when it succeeded, else an AppError object or a refusal text (a JSON
// string). The page-side bridge resolves with the result or rejects with the raw error
// (shell/core/page_transport.h carries both).

// The JSON text of `reply` as it goes to the page: "null" for a reply without one. A reply held
// in pieces (CommandReply::more_json) gives its first piece, which the others follow.
std::string_view reply_json(const CommandReply& reply);

// Whether `uri` is a document of the application's own origin, "app://localhost/...".
bool is_app_page_uri(std::string_view uri);

// One plug-in call: its parsed argument object (always an object) and its one-shot reply.
struct PluginCall {
  std::string key;
  std::shared_ptr<const JsonDocument> args;
  ReplyFn reply;
};

using PluginHandler = std::function<void(PluginCall)>;

// Plug-in commands by their key "plugin:<name>|<command>". Filled at start-up, then only read.
class PluginRegistry {
 public:
  void add(std::string_view plugin, std::string_view command, PluginHandler handler);
  const PluginHandler* find(std::string_view key) const;

 private:
  std::map<std::string, PluginHandler, std::less<>> handlers_;
};

// Passes an application command on; false when the name is unknown (the router then refuses it
// with not_found_text).
using InvokeHandler = std::function<bool(CommandRequest)>;

// Routes each page message: refuses pages off the application's origin, checks plug-in
// commands against the permission table before they run, hands every other command to the
// invoke handler. Each message gets exactly one reply. The table and registry must outlive the
// router; handle() runs on the thread that delivers messages. An application command may hand a
// long result to `stream` (CommandRequest::stream); plug-ins reply whole.
class IpcRouter {
 public:
  IpcRouter(const PermissionTable& table, const PluginRegistry& plugins, InvokeHandler invoke);

  void handle(std::string_view page_uri, std::string_view window_label, std::string_view message, ReplyFn reply,
              std::shared_ptr<ReplyStream> stream = nullptr) const;

 private:
  void route(std::string_view page_uri, std::string_view window_label, std::string_view message, ReplyFn& reply,
             std::shared_ptr<ReplyStream> stream) const;

  const PermissionTable& table_;
  const PluginRegistry& plugins_;
  InvokeHandler invoke_;
};

// Helpers for plug-in handlers reading their arguments. A missing member or one of another
// type gives nullptr / false.
const JsonValue* member(const JsonValue& object, const char* name);
bool string_member(const JsonValue& object, const char* name, std::string& out);

// The refusal of a missing or mistyped argument: "invalid args `<key>` for command `<cmd>`".
CommandReply bad_argument(std::string_view command_key, std::string_view arg_key);

// A successful reply carrying the JSON text of `value`.
CommandReply ok_json(const JsonValue& value);
CommandReply ok_string(std::string_view text);
CommandReply ok_null();

}  // namespace km::shell
