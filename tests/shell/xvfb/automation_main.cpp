// The application as the real-window tests run it: identical to build/kestrimondal except that
// WebKitWebDriver may drive the main web view, a page log records errors from the first script
// on, and these variables, when set, replace what a person or another machine would give:
//   KM_TEST_UPDATE_ENDPOINT, KM_TEST_UPDATE_CA, KM_TEST_UPDATE_PUBKEY, KM_TEST_UPDATE_INSTALLER
//                           the release server, its authority, its key, the installer
//   KM_TEST_DIALOG_ANSWERS  a file with the queue of dialog answers (shell/core/scripted_platform.h)
//   KM_TEST_RECORD          a file to which dialogs, reveals and restarts are appended as JSON lines
//   KM_TEST_RESOURCE_DIR    the resource folder
//   KM_TEST_PROXY           the proxy of every request to a host other than the loopback one;
//                           unset, a port on the loopback interface where nothing answers, so
//                           that no test ever reaches another machine
//   KM_TEST_START_URI       the first document instead of the application's page ("about:blank"
//                           for the start benchmark's empty document)
//   KM_TEST_HIDE_WEBDRIVER  "1": navigator.webdriver reads false, as in the window a person uses;
//                           the analytics client drops every event of a driven browser
// The application itself reads no environment variable.
#include <cstdlib>

#include "startup/run.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// window.__KM_TEST_PAGE_LOG__: uncaught errors, unhandled rejections and console errors and
// warnings, in order, each {kind, message, at}. Installed before the page's own scripts, so that
// a failure during start is seen too.
constexpr const char* kPageLog = R"js((() => {
  const log = [];
  const text = (v) => {
    if (v instanceof Error) return `${v.name}: ${v.message}`;
    if (typeof v === 'string') return v;
    try { return JSON.stringify(v); } catch { return String(v); }
  };
  const add = (kind, message) => { if (log.length < 1000) log.push({ kind, message, at: performance.now() }); };
  window.addEventListener('error', (e) => add('error', e.error ? text(e.error) : `${e.message} (${e.filename}:${e.lineno})`));
  window.addEventListener('unhandledrejection', (e) => add('unhandledrejection', text(e.reason)));
  for (const level of ['error', 'warn']) {
    const original = console[level];
    console[level] = function (...args) {
      add(`console.${level}`, args.map(text).join(' '));
      return original.apply(this, args);
    };
  }
  Object.defineProperty(window, '__KM_TEST_PAGE_LOG__', { value: log });
})();)js";

constexpr const char* kHideWebDriver =
    "Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false, configurable: true });";

}  // namespace

int main() {
  km::testing_hooks::AutomationOptions options;
  options.updater.endpoint = env("KM_TEST_UPDATE_ENDPOINT");
  options.updater.ca_file = env("KM_TEST_UPDATE_CA");
  options.updater.pubkey = env("KM_TEST_UPDATE_PUBKEY");
  options.updater.installer = env("KM_TEST_UPDATE_INSTALLER");
  options.dialog_answers_file = env("KM_TEST_DIALOG_ANSWERS");
  options.record_file = env("KM_TEST_RECORD");
  options.resource_folder = env("KM_TEST_RESOURCE_DIR");
  options.proxy = env("KM_TEST_PROXY");
  if (options.proxy.empty()) options.proxy = "http://127.0.0.1:9";
  options.start_uri = env("KM_TEST_START_URI");
  options.init_scripts.push_back(kPageLog);
  if (env("KM_TEST_HIDE_WEBDRIVER") == "1") options.init_scripts.push_back(kHideWebDriver);
  return km::testing_hooks::run_with_automation(options);
}
