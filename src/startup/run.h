#pragma once

#include <string>
#include <vector>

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

// What a test build changes; empty members keep the application's own behaviour.
struct AutomationOptions {
  UpdaterOverrides updater;
  // Scripted dialog answers, a record of reveals and restarts, a resource folder: see
  // ScriptedAnswers in shell/core/scripted_platform.h.
  std::string dialog_answers_file;
  std::string record_file;
  std::string resource_folder;
  // "http://127.0.0.1:PORT": every request of the web view and the updater to a host other than
  // the loopback one goes there, so that a test run never reaches another machine.
  std::string proxy;
  // The first document instead of the application's page; see BackendOptions.
  std::string start_uri;
  // Run in every page at document start, after the bridge script.
  std::vector<std::string> init_scripts;
};

// Test builds only: the same as run() with WebDriver automation of the main web view allowed.
int run_with_automation(const AutomationOptions& options);
}  // namespace testing_hooks

}  // namespace km
