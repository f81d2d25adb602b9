#pragma once

// Internal to the plug-ins (plugin_*.cpp beside it): reading a call's arguments, building its
// reply, and each plug-in's registration, which plugins.cpp calls in turn.

#include <string>
#include <vector>

#include "json/json_memory.h"

#include "commands/reply.h"
#include "shell/core/ipc_router.h"
#include "shell/core/plugins/plugin_environment.h"

namespace km::shell::plugin {

inline const JsonValue& args_of(const PluginCall& call) { return *call.args; }

CommandReply ok_bool(bool b);
CommandReply ok_strings(const std::vector<std::string>& texts);
CommandReply ok_integer(long long n);

// False when the member is missing or no 64-bit integer; `out` is then unchanged.
bool integer_member(const JsonValue& args, const char* name, long long& out);
// The member's value, or `fallback` when it is missing or no boolean.
bool bool_member(const JsonValue& args, const char* name, bool fallback);
// The member's text, or empty when it is missing or no text.
std::string optional_string(const JsonValue& args, const char* name);

// Each adds its plug-in's commands (kPluginOrder in plugins.h gives their order).
void add_app(PluginRegistry& r);
void add_event(PluginRegistry& r, PluginEnvironment& env);
void add_path(PluginRegistry& r, PluginEnvironment& env);
void add_opener(PluginRegistry& r, PluginEnvironment& env);
void add_dialog(PluginRegistry& r, PluginEnvironment& env);
void add_store(PluginRegistry& r, PluginEnvironment& env);
void add_os(PluginRegistry& r, PluginEnvironment& env);
void add_updater(PluginRegistry& r, PluginEnvironment& env);
void add_process(PluginRegistry& r, PluginEnvironment& env);

}  // namespace km::shell::plugin
