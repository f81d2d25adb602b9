/*
 * Registers the dialog commands, which turn the page's JSON arguments into option structs and hand
 * these to the platform. Each handler moves the reply function out of the call and into the
 * callback, so the page gets its answer when the user closes the dialog, not when the handler
 * returns. A cancelled open or save dialog is a null result, not an error.
 */
#include "shell/core/plugins/plugin_support.h"

#include <optional>
#include <utility>

#include "shell/core/platform.h"

namespace km::shell::plugin {
namespace {

using Value = JsonValue;

// Lenient by design of its checks: a missing or non-array "filters" gives no filters, and
// extensions that are not strings are skipped. A filter left without extensions is still added.
std::vector<DialogFilter> read_filters(const Value& args) {
  std::vector<DialogFilter> filters;
  const Value* list = member(args, "filters");
  if (list == nullptr || !list->IsArray()) return filters;
  for (const auto& f : list->GetArray()) {
    DialogFilter filter;
    string_member(f, "name", filter.name);
    if (const Value* ext = member(f, "extensions"); ext != nullptr && ext->IsArray()) {
      for (const auto& e : ext->GetArray()) {
        // The explicit length keeps the text whole even if it contains a NUL character.
        if (e.IsString()) filter.extensions.emplace_back(e.GetString(), e.GetStringLength());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

MessageDialogOptions read_message(const Value& args, bool ask) {
  MessageDialogOptions m;
  m.message = optional_string(args, "message");
  m.title = optional_string(args, "title");
  std::string kind = optional_string(args, "kind");
  // An unknown or absent kind falls back to Info instead of being refused.
  m.kind = kind == "warning" ? MessageKind::Warning : kind == "error" ? MessageKind::Error : MessageKind::Info;
  m.ask = ask;
  m.ok_label = optional_string(args, "okLabel");
  m.cancel_label = optional_string(args, "cancelLabel");
  return m;
}

}  // namespace

void add_dialog(PluginRegistry& r, PluginEnvironment& env) {
  r.add("dialog", "open", [&env](PluginCall c) {
    OpenDialogOptions o;
    const Value& a = args_of(c);
    o.multiple = bool_member(a, "multiple", false);
    o.directory = bool_member(a, "directory", false);
    o.filters = read_filters(a);
    o.default_path = optional_string(a, "defaultPath");
    o.title = optional_string(a, "title");
    // Copied because `o` is a local that is gone once the handler returns, while the callback may
    // run later. For the same reason a backend must copy the options it needs after open_dialog
    // returns.
    const bool multiple = o.multiple;
    ReplyFn reply = std::move(c.reply);
    env.platform.open_dialog(o, [reply, multiple](std::optional<std::vector<std::string>> picked) {
      // An empty selection is treated like a cancel, which also makes front() below valid.
      if (!picked || picked->empty()) return reply(ok_null());
      // The shape of the reply follows the request, not the number of picks: with multiple set,
      // one file still comes back as a list of one.
      if (multiple) return reply(ok_strings(*picked));
      reply(ok_string(picked->front()));
    });
  });
  r.add("dialog", "save", [&env](PluginCall c) {
    SaveDialogOptions o;
    const Value& a = args_of(c);
    o.filters = read_filters(a);
    o.default_path = optional_string(a, "defaultPath");
    o.title = optional_string(a, "title");
    ReplyFn reply = std::move(c.reply);
    env.platform.save_dialog(o, [reply](std::optional<std::string> picked) {
      reply(picked ? ok_string(*picked) : ok_null());
    });
  });
  r.add("dialog", "message", [&env](PluginCall c) {
    ReplyFn reply = std::move(c.reply);
    env.platform.message_dialog(read_message(args_of(c), false), [reply](bool) { reply(ok_null()); });
  });
  // One handler serves both "ask" and "confirm", so the two behave alike and differ only in the
  // labels the page sends.
  auto question = [&env](PluginCall c) {
    ReplyFn reply = std::move(c.reply);
    env.platform.message_dialog(read_message(args_of(c), true), [reply](bool yes) { reply(ok_bool(yes)); });
  };
  r.add("dialog", "ask", question);
  r.add("dialog", "confirm", question);
}

}  // namespace km::shell::plugin
