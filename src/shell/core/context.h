#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/asset_table.h"
#include "shell/core/permissions.h"

namespace km::shell {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  std::string user_agent;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // https URLs of the manifest
  std::string pubkey;                  // base64 of the minisign public key file; empty: none
};

struct PackageInfo {
  std::string name;
  int major = 0, minor = 0, patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top
};

// Everything the shell needs to run the application; built once and handed over by value.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
  PackageInfo package;
  EmbeddedAssetTable assets;
  WindowIcon default_icon;
  PermissionTable permissions;
  std::vector<std::string> init_scripts;  // injected into every page, in order
};

// "Kestrimondal/<version> (+<privacy link>)".
std::string user_agent();

// The 32 x 32 RGBA default window icon: a rounded square, dark blue on the left and white on the
// right, with coloured lines joining into one green line.
WindowIcon render_default_icon();

// Straight-line construction from the compiled configuration; takes over `assets`.
Context build_app_context(EmbeddedAssetTable assets);

}  // namespace km::shell
