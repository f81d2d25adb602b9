#pragma once

#include <string_view>

#include "shell/core/ipc_router.h"
#include "shell/core/plugins/plugin_environment.h"

namespace km::shell {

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

}  // namespace km::shell
