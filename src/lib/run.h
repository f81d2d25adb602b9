#pragma once

#include <string>

namespace km {

// The application: wires the commands, the managed state and the plug-ins into the shell,
// builds the application context on a short-lived thread with an 8 MiB stack, and runs the
// shell's event loop until the main window closes. Returns the process's exit code: 0 when the
// window closed, 101 after any start-up failure (with one line on standard error).
int run();

namespace testing_hooks {
// Where a test build's updater looks instead; empty members keep the configured values.
struct UpdaterOverrides {
  std::string endpoint;
  std::string ca_file;   // the only certificate authority the test build trusts
  std::string pubkey;    // base64 of a minisign public key file
  std::string installer; // a program run with the verified package's path
};

// Test builds only: the same as run() with WebDriver automation of the main web view allowed.
int run_with_automation(const UpdaterOverrides& updater);
}  // namespace testing_hooks

}  // namespace km
