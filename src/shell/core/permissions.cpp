/*
 * Decides whether a calling window may run a plug-in command and whether the opener may open a
 * URL, both by glob patterns held in a PermissionTable. build_permission_table fills the table
 * from the configuration constants; check_plugin_command then looks a command key up in it, and
 * opener_scope_allows reads the opener's URL scope. Both try deny entries before allow entries,
 * and both refuse whatever no allow entry matches.
 */
#include "shell/core/permissions.h"

#include <cstddef>

#include "commands/reply.h"
#include "config/capabilities.h"

namespace km::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-track point: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching resumes just after it. With "a*bc" on
      // "abbc" the star first takes nothing, so "b" matches and "c" fails on the second "b";
      // star_text then goes from 1 to 2, and "bc" matches the rest.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string acl_refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

namespace {

bool grant_matches(const CommandGrant& grant, const Caller& caller) {
  if (grant.local_only && !caller.local_page) return false;
  for (const auto& pattern : grant.window_patterns) {
    if (glob_match(pattern, caller.window_label)) return true;
  }
  return false;
}

bool any_grant_matches(const std::vector<CommandGrant>& grants, const Caller& caller) {
  for (const auto& g : grants) {
    if (grant_matches(g, caller)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_plugin_command(const PermissionTable& table, std::string_view key,
                                                const Caller& caller, bool provided) {
  if (!provided) return not_found_text(key);
  if (auto d = table.denied.find(key); d != table.denied.end() && any_grant_matches(d->second, caller)) {
    return acl_refusal_text(key);
  }
  auto a = table.allowed.find(key);
  if (a == table.allowed.end() || !any_grant_matches(a->second, caller)) return acl_refusal_text(key);
  return std::nullopt;
}

bool opener_scope_allows(const PermissionTable& table, std::string_view url) {
  auto s = table.global_scopes.find("opener");
  if (s == table.global_scopes.end()) return false;
  for (const auto& deny : s->second.deny_urls) {
    if (glob_match(deny, url)) return false;
  }
  for (const auto& allow : s->second.allow_urls) {
    if (glob_match(allow, url)) return true;
  }
  return false;
}

PermissionTable build_permission_table() {
  PermissionTable table;
  const CommandGrant main_window{{std::string(config::kGrantedWindow)}, {}, true};
  for (const auto& entry : config::kAllowedPluginCommands) {
    std::string_view rest = entry.commands;
    // The commands are one text split at single spaces: "a b" gives "a", then "b", where no space
    // is left and rest becomes empty. A doubled space would add a key with an empty command.
    while (!rest.empty()) {
      auto space = rest.find(' ');
      std::string_view command = rest.substr(0, space);
      std::string key = "plugin:" + std::string(entry.plugin) + "|" + std::string(command);
      table.allowed[key].push_back(main_window);
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
  }
  UrlScope& opener = table.global_scopes["opener"];
  opener.allow_urls.assign(config::kOpenerAllowedUrls.begin(), config::kOpenerAllowedUrls.end());
  return table;
}

}  // namespace km::shell
