/*
 * Registers the updater commands under the same names whether or not the environment has an
 * Updater. Without one, each is answered with a refusal; with one, check and download_and_install
 * are passed on, while the separate download and install are still refused.
 */
#include "shell/core/plugins/plugin_support.h"

#include <utility>

#include "shell/core/updater/updater.h"

namespace km::shell::plugin {

void add_updater(PluginRegistry& r, PluginEnvironment& env) {
  auto unavailable = [](PluginCall c) { c.reply(refusal("Updates are not available in this build")); };
  if (env.updater == nullptr) {
    for (const char* name : {"check", "download", "install", "download_and_install"}) r.add("updater", name, unavailable);
    return;
  }
  Updater* updater = env.updater;
  // The reply is moved into the updater, which answers the call when it has a result.
  r.add("updater", "check", [updater](PluginCall c) { updater->check(std::move(c.reply)); });
  r.add("updater", "download_and_install", [updater, &env](PluginCall c) {
    std::string channel;
    if (!string_member(args_of(c), "onEvent", channel)) return c.reply(bad_argument(c.key, "onEvent"));
    PluginEnvironment* e = &env;
    updater->download_and_install(
        [e, channel](const std::string& payload) {
          // The payload is copied into the posted function, so the event is emitted on the main
          // thread whichever thread reports progress.
          e->platform.post_to_main([e, channel, payload] { emit_event(*e, channel, payload); });
        },
        std::move(c.reply));
  });
  r.add("updater", "download", unavailable);
  r.add("updater", "install", unavailable);
}

}  // namespace km::shell::plugin
