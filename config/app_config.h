#pragma once

#include <cstdint>
#include <string_view>

// The application's fixed configuration. Everything here is compiled in; nothing is read from a
// file, the command line or the environment, and nothing changes while the application runs.
// The privacy link, the release server's host and the update public key are build settings
// (CMake cache variables KM_PRIVACY_LINK, KM_UPDATE_HOST, KM_UPDATER_PUBKEY); the version is the
// CMake project's, which the build passes as KM_VERSION and its three parts.

#if !defined(KM_VERSION) || !defined(KM_VERSION_MAJOR) || !defined(KM_VERSION_MINOR) || !defined(KM_VERSION_PATCH)
#error "The build passes the project version (KM_VERSION and its parts)"
#endif

#ifndef KM_PRIVACY_LINK
#define KM_PRIVACY_LINK "https://privacy.kestrimondal.invalid/"
#endif
#ifndef KM_UPDATE_HOST
#define KM_UPDATE_HOST "releases.kestrimondal.invalid"
#endif
#ifndef KM_UPDATER_PUBKEY
#define KM_UPDATER_PUBKEY ""
#endif

namespace km::config {

inline constexpr std::string_view kProductName = "Kestrimondal";
inline constexpr std::string_view kVersion = KM_VERSION;
inline constexpr int kVersionMajor = KM_VERSION_MAJOR;
inline constexpr int kVersionMinor = KM_VERSION_MINOR;
inline constexpr int kVersionPatch = KM_VERSION_PATCH;
inline constexpr std::string_view kIdentifier = "com.kestrimondal.desktop";
inline constexpr std::string_view kAuthors = "you";
inline constexpr std::string_view kDescription = "A desktop app for merging and managing GPX and FIT track data";
inline constexpr std::string_view kPackageName = "kestrimondal-desktop";

inline constexpr std::string_view kPrivacyLink = KM_PRIVACY_LINK;
// "Kestrimondal/<version> (+<privacy link>)"; built by user_agent() in context.h.
inline constexpr std::string_view kUserAgentPrefix = "Kestrimondal/" KM_VERSION " (+";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowUrl = "index.html";
inline constexpr std::string_view kWindowTitle = "Kestrimondal";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 600;
inline constexpr bool kDragDropEnabled = true;
inline constexpr bool kZoomHotkeysEnabled = false;
inline constexpr bool kIncognito = false;

// The page's own origin; every IPC message must come from a document under it.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// The query the page's address carries when the page is loaded again after its web process
// died: the page then tells the user that the view was restarted.
inline constexpr std::string_view kViewRestartedQuery = "view-restarted";

inline constexpr std::string_view kUpdateHost = KM_UPDATE_HOST;
inline constexpr std::string_view kUpdateManifestPath = "/latest-windows-linux.json";
// The minisign public key file, base64-encoded as a whole (152 characters when set).
inline constexpr std::string_view kUpdaterPubkey = KM_UPDATER_PUBKEY;
// The installer kind this build is packaged for: the first platform key tried is
// "linux-x86_64-deb", then "linux-x86_64".
inline constexpr std::string_view kUpdaterOs = "linux";
inline constexpr std::string_view kUpdaterArch = "x86_64";
inline constexpr std::string_view kInstallerKind = "deb";

}  // namespace km::config
