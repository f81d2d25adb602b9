/*
 * Gathers the compiled configuration, the front end's assets, the drawn icon, the permission table
 * and the bridge script into one Context. The window's user agent comes from user_agent(), and the
 * result owns its strings and lists, so the shell can keep it by value.
 */
#include "shell/core/context.h"

#include <utility>

#include "config/app_config.h"
#include "shell/core/bridge_script.h"

namespace km::shell {

// Adds only the closing bracket, so the configured prefix has to bring the opening one.
std::string user_agent() {
  return std::string(config::kUserAgentPrefix) + std::string(config::kPrivacyLink) + ")";
}

Context build_app_context(EmbeddedAssetTable assets) {
  Context c;
  c.product_name = config::kProductName;
  c.version = config::kVersion;
  c.identifier = config::kIdentifier;

  WindowConfig w;
  w.label = config::kWindowLabel;
  w.url = config::kWindowUrl;
  w.title = config::kWindowTitle;
  w.user_agent = user_agent();
  w.width = config::kWindowWidth;
  w.height = config::kWindowHeight;
  w.min_width = config::kWindowMinWidth;
  w.min_height = config::kWindowMinHeight;
  w.drag_drop_enabled = config::kDragDropEnabled;
  w.zoom_hotkeys_enabled = config::kZoomHotkeysEnabled;
  w.incognito = config::kIncognito;
  c.windows.push_back(std::move(w));

  // Host and path are joined without a separator, so the path must begin with "/".
  c.updater.endpoints.push_back("https://" + std::string(config::kUpdateHost) + std::string(config::kUpdateManifestPath));
  c.updater.pubkey = config::kUpdaterPubkey;

  c.package = {std::string(config::kProductName), config::kVersionMajor, config::kVersionMinor, config::kVersionPatch,
               std::string(config::kAuthors), std::string(config::kDescription), std::string(config::kPackageName)};
  // Moved, not copied: `assets` is not to be read after this.
  c.assets = std::move(assets);
  c.default_icon = render_default_icon();
  c.permissions = build_permission_table();
  c.init_scripts.push_back(bridge_init_script(config::kUpdaterOs));
  return c;
}

}  // namespace km::shell
