/*
 * Checks store file names and delivers events to the page. An event nobody listens for is dropped
 * before its script is built, and is not kept for later listeners.
 */
#include "shell/core/plugins/plugin_environment.h"

#include "shell/core/bridge_script.h"

namespace km::shell {

bool is_bare_store_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void emit_event(PluginEnvironment& env, std::string_view event, const std::string& payload_json) {
  if (!env.events.has_listeners(event)) return;
  env.platform.run_page_script(event_delivery_script(event, payload_json));
}

}  // namespace km::shell
