/*
 * Swapping the claim flag atomically reads and sets it in one step, so two simultaneous asks
 * cannot both get "true".
 */
#include "commands/launch.h"

namespace km {

CommandReply run_claim_analytics_launch(const CommandContext& ctx, ArgReader&) {
  const bool was_claimed = ctx.analytics_launch_claimed.exchange(true, std::memory_order_seq_cst);
  return ok_reply(was_claimed ? "false" : "true");
}

CommandReply run_self_updates_enabled(const CommandContext&, ArgReader&) { return ok_reply("true"); }

}  // namespace km
