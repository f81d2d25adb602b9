/*
 * Registers the two commands that restart or end the application; each sends its reply before the
 * platform is asked to act.
 */
#include "shell/core/plugins/plugin_support.h"

namespace km::shell::plugin {

void add_process(PluginRegistry& r, PluginEnvironment& env) {
  r.add("process", "restart", [&env](PluginCall c) {
    c.reply(ok_null());
    env.platform.post_to_main([&env] { env.platform.restart(); });
  });
  // Provided but never granted.
  r.add("process", "exit", [&env](PluginCall c) {
    long long code = 0;
    // Without a 64-bit integer "code" the exit code stays 0.
    integer_member(args_of(c), "code", code);
    c.reply(ok_null());
    env.platform.exit(static_cast<int>(code));
  });
}

}  // namespace km::shell::plugin
