#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/shell_services.h"
#include "error/app_error.h"
#include "state/app_state.h"

namespace km {

// What one running command may use. The references outlive the command.
struct CommandContext {
  std::string_view name;
  std::string_view args_json;
  AppState& state;
  ShellServices& services;
  // DispatcherOptions::on_state_locked.
  const std::function<void(std::string_view, std::string_view)>& on_state_locked;
  // CommandRequest::stream; null when the caller takes every reply whole.
  ReplyStream* stream = nullptr;

  AppState::Guard lock() const {
    AppState::Guard guard = state.lock();
    if (on_state_locked) on_state_locked(name, args_json);
    return guard;
  }
};

// The body of one command run as a task: reads its arguments, does its work, and returns the
// reply. It may throw only for an internal fault, which the dispatcher reports.
using CommandBody = CommandReply (*)(const CommandContext& context, ArgReader& args);

// The command bodies, grouped by file.
CommandReply run_import_file(const CommandContext&, ArgReader&);
CommandReply run_list_files(const CommandContext&, ArgReader&);
CommandReply run_close_file(const CommandContext&, ArgReader&);
CommandReply run_get_track_data(const CommandContext&, ArgReader&);
CommandReply run_export_file(const CommandContext&, ArgReader&);
CommandReply run_trim_track(const CommandContext&, ArgReader&);
CommandReply run_crop_track(const CommandContext&, ArgReader&);
CommandReply run_detect_spikes(const CommandContext&, ArgReader&);
CommandReply run_remove_points(const CommandContext&, ArgReader&);
CommandReply run_update_metadata(const CommandContext&, ArgReader&);
CommandReply run_shift_timestamps(const CommandContext&, ArgReader&);
CommandReply run_undo_edit(const CommandContext&, ArgReader&);
CommandReply run_redo_edit(const CommandContext&, ArgReader&);
CommandReply run_get_undo_redo_state(const CommandContext&, ArgReader&);
CommandReply run_split_track(const CommandContext&, ArgReader&);
CommandReply run_undo_split(const CommandContext&, ArgReader&);
CommandReply run_preview_merge(const CommandContext&, ArgReader&);
CommandReply run_merge_tracks(const CommandContext&, ArgReader&);
CommandReply run_undo_merge(const CommandContext&, ArgReader&);
CommandReply run_migrate_direct_data(const CommandContext&, ArgReader&);

}  // namespace km
