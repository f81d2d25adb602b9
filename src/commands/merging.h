#pragma once

#include "commands/context.h"

namespace km {

// The commands that replace tracks by others and keep one step to undo it: split_track and
// undo_split, preview_merge, merge_tracks and undo_merge.
CommandReply run_split_track(const CommandContext&, ArgReader&);
CommandReply run_undo_split(const CommandContext&, ArgReader&);
CommandReply run_preview_merge(const CommandContext&, ArgReader&);
CommandReply run_merge_tracks(const CommandContext&, ArgReader&);
CommandReply run_undo_merge(const CommandContext&, ArgReader&);

}  // namespace km
