#pragma once

#include <cstdint>
#include <optional>

#include "commands/context.h"
#include "commands/shell_services.h"
#include "error/result.h"

namespace km {

// The command migrate_direct_data: asks for the earlier installation's folder (blocking until the
// dialog closes), then takes its settings over as migrate_settings does. nullopt when the dialog
// was cancelled; otherwise the number of keys written (0 to 3). Every failure is an IoError.
Result<std::optional<std::uint32_t>> migrate_direct_data(ShellServices& services);

// Its body as a task: the count as the JSON number, null for a cancelled dialog.
CommandReply run_migrate_direct_data(const CommandContext&, ArgReader&);

}  // namespace km
