/*
 * Registers the path commands. resolve_directory turns a folder name and an optional relative path
 * into an absolute path, using the platform's folder inputs; the others work on the text alone and
 * never touch the disk. They do not resolve "." or ".." components either.
 */
#include "shell/core/plugins/plugin_support.h"

#include "shell/core/platform_info.h"

namespace km::shell::plugin {

using Value = JsonValue;

void add_path(PluginRegistry& r, PluginEnvironment& env) {
  r.add("path", "resolve_directory", [&env](PluginCall c) {
    std::string name;
    BaseDirectory dir{};
    if (!string_member(args_of(c), "directory", name) || !parse_base_directory(name, dir)) {
      return c.reply(bad_argument(c.key, "directory"));
    }
    // The inputs are gathered anew on each call. A failure here or in join_below is sent as an
    // error object, unlike the bad-argument refusal above.
    auto base = resolve_base_directory(dir, env.platform.folder_inputs());
    if (!base) return c.reply(error_reply(base.error()));
    auto full = join_below(*base, optional_string(args_of(c), "path"));
    if (!full) return c.reply(error_reply(full.error()));
    c.reply(ok_string(*full));
  });
  r.add("path", "join", [](PluginCall c) {
    const Value* paths = member(args_of(c), "paths");
    if (paths == nullptr || !paths->IsArray()) return c.reply(bad_argument(c.key, "paths"));
    std::string out;
    for (const auto& p : paths->GetArray()) {
      if (!p.IsString()) return c.reply(bad_argument(c.key, "paths"));
      std::string_view part(p.GetString(), p.GetStringLength());
      if (part.empty()) continue;
      // An absolute part discards all before it: "/a", "b", "/c", "d" gives "/c/d". A slash is
      // added only where the text so far does not end in one.
      if (part.front() == '/') out.clear();
      else if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    c.reply(ok_string(out.empty() ? "." : out));
  });
  r.add("path", "dirname", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // With trailing slashes gone, "/a/b/" gives "/a", "/a" gives "/" and a bare "a" gives ".".
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return c.reply(ok_string("."));
    c.reply(ok_string(slash == 0 ? "/" : p.substr(0, slash)));
  });
  r.add("path", "basename", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    // "/a/b/" gives "b". The root "/" has nothing after its slash and gives an empty text.
    c.reply(ok_string(slash == std::string::npos ? p : p.substr(slash + 1)));
  });
  r.add("path", "extname", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    auto slash = p.rfind('/');
    // The name is cut out first so that a dot in a folder, as in "/a.b/c", is not taken for an
    // extension.
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    auto dot = name.rfind('.');
    // "x.tar.gz" gives "gz". A dot at position 0 marks a hidden file, so ".profile" has no
    // extension.
    c.reply(ok_string(dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1)));
  });
  r.add("path", "is_absolute", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    c.reply(ok_bool(!p.empty() && p.front() == '/'));
  });
}

}  // namespace km::shell::plugin
