/*
 * Asks for a folder, takes its settings over through migrate_settings, and turns the outcome into
 * a JSON reply.
 */
#include "commands/settings.h"

#include "storage/migration.h"

namespace km {

Result<std::optional<std::uint32_t>> migrate_direct_data(ShellServices& services) {
  const std::optional<std::string> folder = services.pick_folder();
  if (!folder) return std::optional<std::uint32_t>{};
  if (folder->empty()) return AppError::io("The picked folder is not a local folder path");
  auto written = migrate_settings(*folder, services);
  if (!written) return written.error();
  return std::optional<std::uint32_t>(*written);
}

CommandReply run_migrate_direct_data(const CommandContext& ctx, ArgReader&) {
  auto written = migrate_direct_data(ctx.services);
  if (!written) return error_reply(written.error());
  // The Result holds an optional: the first `*` passes the error layer, the second the cancelled
  // dialog. Zero keys written therefore gives 0, not null.
  if (!*written) return ok_reply("null");
  return ok_reply(std::to_string(**written));
}

}  // namespace km
