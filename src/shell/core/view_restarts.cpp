/*
 * Grants a restart unless one happened less than 30 seconds ago; a refusal leaves that time
 * unchanged.
 */
#include "shell/core/view_restarts.h"

namespace km::shell {

bool ViewRestarts::on_death(Clock::time_point now) {
  if (last_restart_ && now - *last_restart_ < kQuietPeriod) return false;
  last_restart_ = now;
  return true;
}

}  // namespace km::shell
