#pragma once

#include "commands/context.h"

namespace km {

// The commands that edit one track through its undo history, and the two that only read it
// (get_undo_redo_state, detect_spikes).
CommandReply run_trim_track(const CommandContext&, ArgReader&);
CommandReply run_crop_track(const CommandContext&, ArgReader&);
CommandReply run_detect_spikes(const CommandContext&, ArgReader&);
CommandReply run_remove_points(const CommandContext&, ArgReader&);
CommandReply run_update_metadata(const CommandContext&, ArgReader&);
CommandReply run_shift_timestamps(const CommandContext&, ArgReader&);
CommandReply run_undo_edit(const CommandContext&, ArgReader&);
CommandReply run_redo_edit(const CommandContext&, ArgReader&);
CommandReply run_get_undo_redo_state(const CommandContext&, ArgReader&);

}  // namespace km
