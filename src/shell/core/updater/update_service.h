#pragma once

#include <memory>
#include <string>

#include "shell/core/context.h"
#include "shell/core/ipc_router.h"
#include "shell/core/updater/updater.h"

namespace km::shell {

// How the updater reaches the release server and the installer. The application uses the
// defaults; test builds point them at a loopback server and a fake installer.
struct UpdateTransport {
  // PEM file of extra trusted certificate authorities; empty: the system's only.
  std::string extra_ca_file;
  // Replaces the configured endpoints when not empty.
  std::string endpoint_override;
  // Replaces the configured public key when not empty.
  std::string pubkey_override;
  // The program that installs a verified package, given its path as the one argument; empty:
  // the system's package installer.
  std::string installer;
  // "http://HOST:PORT": every request to a host other than the loopback one goes through this
  // proxy; empty: libcurl's own choice.
  std::string proxy;
};

// The updater over libcurl and libsodium. Never null. Destroying it ends the transfers under way
// within about a second, whatever the server does, and starts no installer after them.
std::unique_ptr<Updater> make_update_service(const UpdaterConfig& config, UpdateTransport transport);

}  // namespace km::shell
