/*
 * Registers the commands that describe the operating system. Most replies are constants fixed at
 * build time; version and locale ask the platform on each call, so they are not cached here.
 * "platform" and "os_type" give the same value.
 */
#include "shell/core/plugins/plugin_support.h"

#include "config/app_config.h"
#include "shell/core/platform_info.h"

namespace km::shell::plugin {

void add_os(PluginRegistry& r, PluginEnvironment& env) {
  r.add("os", "platform", [](PluginCall c) { c.reply(ok_string(config::kUpdaterOs)); });
  r.add("os", "os_type", [](PluginCall c) { c.reply(ok_string(config::kUpdaterOs)); });
  r.add("os", "family", [](PluginCall c) { c.reply(ok_string("unix")); });
  r.add("os", "arch", [](PluginCall c) { c.reply(ok_string(config::kUpdaterArch)); });
  r.add("os", "exe_extension", [](PluginCall c) { c.reply(ok_string("")); });
  r.add("os", "version", [&env](PluginCall c) { c.reply(ok_string(env.platform.os_version())); });
  // The page gets a language tag, not the POSIX name: "de_DE.UTF-8" is sent as "de-DE".
  r.add("os", "locale", [&env](PluginCall c) {
    c.reply(ok_string(bcp47_from_posix_locale(env.platform.posix_locale())));
  });
  // Provided but never granted.
  r.add("os", "hostname", [](PluginCall c) { c.reply(refusal("hostname is not available")); });
}

}  // namespace km::shell::plugin
