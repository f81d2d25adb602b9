#pragma once

#include <chrono>
#include <optional>

namespace km::shell {

// Whether a view whose web process has died is restarted. The page's state lives in the
// native process, so a restart loses nothing; but a page that kills its process again right
// after each restart would loop for ever, so a death within kQuietPeriod of the last restart
// leaves the view stopped until the user restarts it by hand.
class ViewRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kQuietPeriod{30};

  // Called on each death of the web process: true when the view is to be restarted now (which
  // counts as a restart at `now`), false when it is to stay stopped.
  bool on_death(Clock::time_point now);
  // The user restarted a stopped view at `now`.
  void restarted_by_user(Clock::time_point now) { last_restart_ = now; }

 private:
  std::optional<Clock::time_point> last_restart_;
};

}  // namespace km::shell
