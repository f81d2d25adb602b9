#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "commands/context.h"
#include "model/summary.h"
#include "state/app_state.h"

namespace km {

// The commands on the set of open tracks: import_file, list_files, close_file, get_track_data.
CommandReply run_import_file(const CommandContext&, ArgReader&);
CommandReply run_list_files(const CommandContext&, ArgReader&);
CommandReply run_close_file(const CommandContext&, ArgReader&);
CommandReply run_get_track_data(const CommandContext&, ArgReader&);

// One summary per open track, in the map's iteration order; fills the documents' summary caches.
std::vector<TrackSummary> collect_track_summaries(std::unordered_map<std::string, TrackDocument>& tracks);

}  // namespace km
