#pragma once

// What every plug-in works with, and the few things they share with the application that adds
// them (plugins.h).

#include <string>
#include <string_view>

#include "commands/shell_services.h"
#include "shell/core/event_hub.h"
#include "shell/core/permissions.h"
#include "shell/core/platform.h"

namespace km::shell {

class Updater;

// What the plug-ins work with. Every reference must outlive the registry they are added to.
struct PluginEnvironment {
  ShellPlatform& platform;
  ShellServices& services;
  const PermissionTable& permissions;
  EventHub& events;
  // Null: the updater's commands answer that updates are not available in this build.
  Updater* updater = nullptr;
};

// Whether a store file name is a bare name the store plug-in accepts ("settings.json"): no
// folder part, not "." or "..", not empty.
bool is_bare_store_name(std::string_view name);

// Sends `payload_json` as `event` to the page when it listens for it.
void emit_event(PluginEnvironment& env, std::string_view event, const std::string& payload_json);

}  // namespace km::shell
