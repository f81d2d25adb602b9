/*
 * Registers the opener commands, which open a URL with the system's handler or show a file in the
 * file manager. open_url answers at once, whereas reveal_item_in_dir answers from the platform's
 * callback. In both, an empty error text from the platform means success.
 */
#include "shell/core/plugins/plugin_support.h"

#include <utility>

#include "shell/core/permissions.h"

namespace km::shell::plugin {

using Value = JsonValue;

void add_opener(PluginRegistry& r, PluginEnvironment& env) {
  r.add("opener", "open_url", [&env](PluginCall c) {
    std::string url;
    if (!string_member(args_of(c), "url", url)) return c.reply(bad_argument(c.key, "url"));
    // Being granted the command is not enough: the URL itself must also pass the opener's scope,
    // and this has to happen before open_uri hands it to the system.
    if (!opener_scope_allows(env.permissions, url)) {
      return c.reply(refusal("Not allowed to open url " + url));
    }
    std::string error = env.platform.open_uri(url);
    c.reply(error.empty() ? ok_null() : refusal(error));
  });
  r.add("opener", "reveal_item_in_dir", [&env](PluginCall c) {
    std::string path;
    if (!string_member(args_of(c), "path", path)) {
      const Value* paths = member(args_of(c), "paths");
      // The order matters: the array must be known to be non-empty before its first element is
      // read. Only that first element is used.
      if (paths == nullptr || !paths->IsArray() || paths->Empty() || !(*paths)[0].IsString()) {
        return c.reply(bad_argument(c.key, "path"));
      }
      path.assign((*paths)[0].GetString(), (*paths)[0].GetStringLength());
    }
    if (path.empty() || path.front() != '/') return c.reply(refusal("The path must be absolute: " + path));
    ReplyFn reply = std::move(c.reply);
    env.platform.reveal_item(path, [reply](std::string error) {
      reply(error.empty() ? ok_null() : refusal(error));
    });
  });
  // Provided but never granted: the permission table refuses it before it runs.
  r.add("opener", "open_path", [](PluginCall c) { c.reply(refusal("open_path is not available")); });
}

}  // namespace km::shell::plugin
