#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/context.h"
#include "shell/core/event_hub.h"
#include "shell/core/ipc_router.h"
#include "shell/core/platform.h"

namespace km::shell {

// Runs once, on the event-loop thread, when the window exists and before the page loads.
using SetupHook = std::function<void(EventHub& events)>;

// A windowing backend: the platform services of the plug-ins plus the event loop. The GTK and
// WebKitGTK backend is the one of this build; another toolkit's web view slots in here.
class ShellBackend : public ShellPlatform {
 public:
  // Creates the configured window with its web view, serves `context.assets` on the app:
  // scheme, injects `context.init_scripts`, routes every page message through `router`, and
  // runs the event loop until the window closes. The router and hub must outlive the call.
  // The shell's error text when the application cannot run (no display, no web view); `setup`
  // does not run then.
  virtual std::optional<std::string> run(Context context, const IpcRouter& router, EventHub& events,
                                         SetupHook setup) = 0;
};

struct BackendOptions {
  // Test builds only: let WebKitWebDriver drive the main web view.
  bool automation = false;
  // Test builds only: "http://127.0.0.1:PORT", the proxy of every request of the web view to a
  // host other than the loopback one; empty: the system's proxy settings.
  std::string proxy;
  // Test builds only: the first document instead of the application's page (the start
  // benchmark's empty document, "about:blank"); empty: the application's page.
  std::string start_uri;
};

std::unique_ptr<ShellBackend> make_gtk_backend(BackendOptions options);

}  // namespace km::shell
