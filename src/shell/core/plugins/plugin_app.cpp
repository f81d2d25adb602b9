/*
 * Registers the "app" commands, which describe the application itself. Their replies come from the
 * configuration constants alone, so no environment is needed, and "version" and "shell_version"
 * give the same value.
 */
#include "shell/core/plugins/plugin_support.h"

#include "config/app_config.h"

namespace km::shell::plugin {

void add_app(PluginRegistry& r) {
  r.add("app", "name", [](PluginCall c) { c.reply(ok_string(config::kProductName)); });
  r.add("app", "version", [](PluginCall c) { c.reply(ok_string(config::kVersion)); });
  r.add("app", "identifier", [](PluginCall c) { c.reply(ok_string(config::kIdentifier)); });
  r.add("app", "bundle_type", [](PluginCall c) { c.reply(ok_string(config::kInstallerKind)); });
  r.add("app", "shell_version", [](PluginCall c) { c.reply(ok_string(config::kVersion)); });
}

}  // namespace km::shell::plugin
