/*
 * Registers the event commands, through which the page adds and removes listeners and sends
 * events. Listeners live in the shared EventHub, and emit_event consults it before it runs a
 * script in the page.
 */
#include "shell/core/plugins/plugin_support.h"

namespace km::shell::plugin {

using Value = JsonValue;

void add_event(PluginRegistry& r, PluginEnvironment& env) {
  r.add("event", "listen", [&env](PluginCall c) {
    std::string event;
    long long id = 0;
    if (!string_member(args_of(c), "event", event)) return c.reply(bad_argument(c.key, "event"));
    if (!integer_member(args_of(c), "handler", id)) return c.reply(bad_argument(c.key, "handler"));
    // Both arguments are checked before the hub changes, so a refused call leaves no listener
    // behind. The page chooses the id and gets it back; it must pass the same id as "eventId" to
    // unlisten.
    env.events.listen(event, id);
    c.reply(ok_integer(id));
  });
  r.add("event", "unlisten", [&env](PluginCall c) {
    std::string event;
    long long id = 0;
    if (!string_member(args_of(c), "event", event)) return c.reply(bad_argument(c.key, "event"));
    if (!integer_member(args_of(c), "eventId", id)) return c.reply(bad_argument(c.key, "eventId"));
    env.events.unlisten(event, id);
    c.reply(ok_null());
  });
  auto emit = [&env](PluginCall c) {
    std::string event;
    if (!string_member(args_of(c), "event", event)) return c.reply(bad_argument(c.key, "event"));
    const Value* payload = member(args_of(c), "payload");
    std::string json = "null";
    // Here ok_json serves only to turn the value into JSON text; the reply to this call is still
    // null. Without a payload the event carries "null".
    if (payload != nullptr) json = ok_json(*payload).json;
    emit_event(env, event, json);
    c.reply(ok_null());
  };
  r.add("event", "emit", emit);
  r.add("event", "emit_to", emit);
}

}  // namespace km::shell::plugin
