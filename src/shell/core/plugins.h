#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/shell_services.h"
#include "shell/core/event_hub.h"
#include "shell/core/ipc_router.h"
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

// The plug-ins in the order the application adds them; the core's own (app, event, path) come
// first, as the shell provides them before any plug-in.
inline constexpr std::string_view kPluginOrder[] = {"app",     "event", "path",    "opener", "dialog",
                                                    "store",   "os",    "updater", "process"};

// The commands, their arguments (the "args" object) and their results; every refusal is a text.
//   app      name, version, identifier, bundle_type, shell_version             -> text
//   event    listen {event, handler: id} -> id; unlisten {event, eventId}; emit, emit_to {event, payload}
//   path     resolve_directory {directory: "Document"|"Resource"|"AppData"|..., path?: relative} -> text;
//            join {paths}, dirname/basename/extname/is_absolute {path}
//   opener   open_url {url} (scope: mailto, tel, http, https); reveal_item_in_dir {path | paths}
//   dialog   open {multiple?, directory?, filters?: [{name, extensions}], defaultPath?, title?}
//              -> null (cancelled), a path, or a list of paths when multiple;
//            save {filters?, defaultPath?, title?} -> null or a path;
//            message {message, title?, kind?: "info"|"warning"|"error"} -> null;
//            ask, confirm {message, title?, okLabel?, cancelLabel?} -> boolean
//   store    load, get_store {path: bare file name} -> rid; get {rid, key} -> [value, exists];
//            set {rid, key, value}; has, delete {rid, key} -> boolean; keys, values, entries,
//            length, clear, reset, save {rid}; a failed load or save is an IoError object
//   os       platform, os_type ("linux"), family, arch, exe_extension, version, locale (BCP 47)
//   updater  check -> null or {version, current_version, notes, pub_date, url};
//            download_and_install {onEvent: event name} -> null once installed; the event gets
//            {"event":"Started","data":{"contentLength":n|null}}, {"event":"Progress",
//            "data":{"chunkLength":n}} ..., {"event":"Finished"}
//   process  restart (a new instance starts, this one ends)
// os|hostname, opener|open_path and process|exit exist but are never granted.

// Adds every plug-in's commands to `registry`, in kPluginOrder.
void register_plugins(PluginRegistry& registry, PluginEnvironment& env);

// Whether a store file name is a bare name the store plug-in accepts ("settings.json"): no
// folder part, not "." or "..", not empty.
bool is_bare_store_name(std::string_view name);

// Sends `payload_json` as `event` to the page when it listens for it.
void emit_event(PluginEnvironment& env, std::string_view event, const std::string& payload_json);

}  // namespace km::shell
