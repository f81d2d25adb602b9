/*
 * Checks the rules that decide which plug-in commands a caller may run and which links may be
 * opened. The first test pins the content of the built-in table; the next ones put single keys,
 * callers and links to it and compare the refusal text or the yes-or-no answer. The last test
 * covers the wildcard matching on its own.
 */
#include "shell/core/permissions.h"

#include <gtest/gtest.h>

namespace km::shell {
namespace {

TEST(PermissionTable, GrantsEveryKeyToTheMainWindowOnly) {
  PermissionTable table = build_permission_table();
  // The total is pinned, so adding or removing a grant means changing this number too.
  EXPECT_EQ(table.allowed.size(), 122u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.app_commands_have_permissions);
  for (const auto& [key, grants] : table.allowed) {
    // A key has the form plugin:name|command. The assertion ends the test at the first malformed
    // key.
    ASSERT_TRUE(key.starts_with("plugin:") && key.find('|') != std::string::npos) << key;
    // The size is asserted first because the lines below index the first grant.
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grants[0].webview_patterns.empty()) << key;
    EXPECT_TRUE(grants[0].local_only) << key;
  }
  // These keys are checked by name because the total alone would not notice one key replaced by
  // another.
  for (const char* key : {"plugin:store|load", "plugin:store|get", "plugin:store|set", "plugin:store|save",
                          "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message", "plugin:dialog|confirm",
                          "plugin:opener|reveal_item_in_dir", "plugin:opener|open_url", "plugin:path|resolve_directory",
                          "plugin:os|locale", "plugin:updater|check", "plugin:updater|download_and_install",
                          "plugin:process|restart", "plugin:event|listen", "plugin:event|unlisten"}) {
    EXPECT_TRUE(table.allowed.contains(key)) << key;
  }
}

TEST(PermissionTable, ChecksKeysAgainstTheCaller) {
  const PermissionTable table = build_permission_table();
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool provided;
    const char* refusal;  // nullptr: allowed
  };
  // A provided command without a fitting grant is "not allowed by ACL"; one that is not provided
  // is "not found". The window main-2 is refused, so the pattern main has to match the whole
  // label, and a caller that is not local is refused even from main.
  const Case cases[] = {
      {"plugin:store|get", "main", true, true, nullptr},
      {"plugin:event|listen", "main", true, true, nullptr},
      {"plugin:process|exit", "main", true, true, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:os|hostname", "main", true, true, "Command plugin:os|hostname not allowed by ACL"},
      {"plugin:opener|open_path", "main", true, true, "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:store|get", "settings", true, true, "Command plugin:store|get not allowed by ACL"},
      {"plugin:store|get", "main-2", true, true, "Command plugin:store|get not allowed by ACL"},
      {"plugin:store|get", "main", false, true, "Command plugin:store|get not allowed by ACL"},
      {"plugin:menu|append", "main", true, false, "Command plugin:menu|append not found"},
      {"plugin:nothing|here", "main", true, false, "Command plugin:nothing|here not found"},
  };
  for (const auto& c : cases) {
    auto refused = check_plugin_command(table, c.key, Caller{c.window, c.local}, c.provided);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refused) << c.key << " from " << c.window << ": " << refused.value_or("");
    } else {
      // Asserting here keeps the next line from reading an empty optional.
      ASSERT_TRUE(refused) << c.key << " from " << c.window;
      EXPECT_EQ(*refused, c.refusal);
    }
  }
}

TEST(PermissionTable, DeniedGrantsWinOverAllowedOnes) {
  PermissionTable table = build_permission_table();
  // The allowed grant for this key stays in the table, so both lists match the main window and the
  // refusal shows which one decides. The star makes the denial fit every window.
  table.denied["plugin:store|get"].push_back(CommandGrant{{"*"}, {}, true});
  EXPECT_EQ(check_plugin_command(table, "plugin:store|get", Caller{"main", true}, true),
            "Command plugin:store|get not allowed by ACL");
}

TEST(OpenerScope, AdmitsMailTelephoneAndWebLinksOnly) {
  const PermissionTable table = build_permission_table();
  struct Case {
    const char* url;
    bool allowed;
  };
  // A scheme alone is not enough: "https:" with nothing after it is refused. The leading space is
  // not trimmed either, so that link fails although the rest of it would pass.
  const Case cases[] = {
      {"https://www.openstreetmap.org/copyright", true},
      {"http://example.org/", true},
      {"mailto:someone@example.org", true},
      {"tel:+41311234567", true},
      {"file:///etc/passwd", false},
      {"file://localhost/home/user/track.gpx", false},
      {"javascript:alert(1)", false},
      {"app://localhost/index.html", false},
      {"smb://server/share", false},
      {"https:", false},
      {"", false},
      {" https://example.org/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_scope_allows(table, c.url), c.allowed) << c.url;
}

TEST(GlobMatch, MatchesStarsAndSingleCharacters) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A star may stand for nothing, so m*n matches mn, while a question mark needs exactly one
  // character, so ma?n does not match man. The pattern has to cover the whole text. The last case
  // has many stars and no b to find, which makes a matcher that retries every split do a great
  // deal of work.
  const Case cases[] = {
      {"main", "main", true},      {"main", "mainx", false},  {"main", "", false},
      {"*", "", true},             {"*", "anything", true},   {"ma*", "main", true},
      {"*in", "main", true},       {"m*n", "mn", true},       {"m*n", "mainx", false},
      {"a*b*c", "aXbYc", true},    {"a*b*c", "aXbY", false},  {"ma?n", "main", true},
      {"ma?n", "man", false},      {"**", "x", true},         {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace km::shell
