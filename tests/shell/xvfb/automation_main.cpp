// The application as the Xvfb tier runs it: identical to build/kestrimondal except that
// WebKitWebDriver may drive the main web view and the updater can be pointed at a loopback
// server (KM_TEST_UPDATE_ENDPOINT, KM_TEST_UPDATE_CA, KM_TEST_UPDATE_PUBKEY,
// KM_TEST_UPDATE_INSTALLER). The application itself reads no environment variable.
#include <cstdlib>

#include "lib/run.h"

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

int main() {
  km::testing_hooks::UpdaterOverrides updater;
  updater.endpoint = env("KM_TEST_UPDATE_ENDPOINT");
  updater.ca_file = env("KM_TEST_UPDATE_CA");
  updater.pubkey = env("KM_TEST_UPDATE_PUBKEY");
  updater.installer = env("KM_TEST_UPDATE_INSTALLER");
  return km::testing_hooks::run_with_automation(updater);
}
