#pragma once

#include "commands/context.h"

namespace km {

// The two commands the page asks at its start, answered on the calling thread: whether this
// process has yet to count its analytics launch (true for the first ask only, reloads of the
// page included), and whether self-updates are permitted (always, in this build).
CommandReply run_claim_analytics_launch(const CommandContext&, ArgReader&);
CommandReply run_self_updates_enabled(const CommandContext&, ArgReader&);

}  // namespace km
