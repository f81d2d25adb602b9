#pragma once

#include "commands/reply.h"

namespace km::shell {

// A new memfd holding the JSON text of `reply` (reply_json and any further pieces), sealed
// against every change, with its offset at the start. The descriptor, which the caller owns, or
// -1 with errno set.
int shared_reply_text(const CommandReply& reply);

}  // namespace km::shell
