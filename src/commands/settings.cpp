#include "commands/context.h"
#include "storage/migration.h"

namespace km {

CommandReply run_migrate_direct_data(const CommandContext& ctx, ArgReader&) {
  auto written = migrate_direct_data(ctx.services);
  if (!written) return error_reply(written.error());
  if (!*written) return ok_reply("null");
  return ok_reply(std::to_string(**written));
}

}  // namespace km
