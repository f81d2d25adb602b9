#pragma once

#include "commands/dispatcher.h"

namespace km::shell {

// A new memfd holding the reply envelope of `reply` (as reply_envelope writes it), sealed
// against every change, with its offset at the start. The
// descriptor, which the caller owns, or -1 with errno set.
int shared_reply_envelope(const CommandReply& reply);

}  // namespace km::shell
