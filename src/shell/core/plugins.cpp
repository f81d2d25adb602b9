/*
 * Adds the commands of the nine plug-ins to the registry and holds two helpers, one that checks
 * store file names and one that sends events to the page. The handlers keep a reference to the
 * environment and use it when a command runs, long after register_plugins has returned.
 */
#include "shell/core/plugins.h"

#include "shell/core/bridge_script.h"
#include "shell/core/plugin_support.h"

namespace km::shell {
bool is_bare_store_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void emit_event(PluginEnvironment& env, std::string_view event, const std::string& payload_json) {
  if (!env.events.has_listeners(event)) return;
  env.platform.run_page_script(event_delivery_script(event, payload_json));
}

void register_plugins(PluginRegistry& registry, PluginEnvironment& env) {
  using namespace plugin;
  add_app(registry);
  add_event(registry, env);
  add_path(registry, env);
  add_opener(registry, env);
  add_dialog(registry, env);
  add_store(registry, env);
  add_os(registry, env);
  add_updater(registry, env);
  add_process(registry, env);
}

}  // namespace km::shell
