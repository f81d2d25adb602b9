/*
 * Calls each plug-in's registration once, in the order of kPluginOrder; the two lists are kept by
 * hand and must change together.
 */
#include "shell/core/plugins/plugins.h"

#include "shell/core/plugins/plugin_support.h"

namespace km::shell {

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
