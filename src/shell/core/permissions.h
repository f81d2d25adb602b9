#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km::shell {

// One grant of a plug-in command: the calling window's label must match one of
// `window_patterns` (glob, "*" any text) and, when `local_only`, the page must be served from the
// application's own assets.
struct CommandGrant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  bool local_only = true;
};

// A global scope of one plug-in: JSON-like objects reduced to the one key the opener uses.
struct UrlScope {
  std::vector<std::string> allow_urls;
  std::vector<std::string> deny_urls;
};

// The compiled permission table. Keys are "plugin:<name>|<command>", sorted.
struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::string, UrlScope, std::less<>> global_scopes;
  bool app_commands_have_permissions = false;
};

// The application's table: 121 allowed keys, each granted to the window "main" for the local
// page, and the opener's URL scope ("mailto:*", "tel:*", "http://*", "https://*").
PermissionTable build_permission_table();

// "*" matches any run of characters, "?" one character; everything else literally.
bool glob_match(std::string_view pattern, std::string_view text);

// Who is calling a plug-in command.
struct Caller {
  std::string_view window_label;
  bool local_page = false;
};

// "Command <key> not allowed by ACL".
std::string acl_refusal_text(std::string_view key);

// Whether `key` may run for `caller`: nullopt when allowed, else the refusal text. `provided`
// tells whether a registered plug-in implements the command: a command no plug-in provides is
// "not found" whatever the table says; one that exists but has no matching grant is "not
// allowed by ACL".
std::optional<std::string> check_plugin_command(const PermissionTable& table, std::string_view key,
                                                const Caller& caller, bool provided);

// Whether the opener's global scope admits `url`: some allow pattern matches and no deny pattern.
bool opener_scope_allows(const PermissionTable& table, std::string_view url);

}  // namespace km::shell
