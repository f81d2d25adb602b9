/*
 * Checks the rule that decides whether a view that died is started again: yes, unless its last
 * restart was less than kQuietPeriod ago. Times are passed in, so nothing waits.
 */
#include "shell/core/view_restarts.h"

#include <gtest/gtest.h>

namespace km::shell {
namespace {

using std::chrono::seconds;

TEST(ViewRestarts, RestartsUnlessTheLastRestartWasJustNow) {
  const auto t0 = ViewRestarts::Clock::time_point{} + std::chrono::hours(1);
  const auto quiet = ViewRestarts::kQuietPeriod;
  ViewRestarts restarts;
  EXPECT_TRUE(restarts.on_death(t0)) << "the first death";
  EXPECT_FALSE(restarts.on_death(t0 + seconds(2))) << "again at once";
  EXPECT_FALSE(restarts.on_death(t0 + quiet - seconds(1))) << "a stopped view that dies stays stopped";
  // Counted from the restart at t0, with the limit itself included. The two refused deaths in
  // between do not extend the wait.
  EXPECT_TRUE(restarts.on_death(t0 + quiet)) << "long after the last restart";
  EXPECT_TRUE(restarts.on_death(t0 + 3 * quiet)) << "and again much later";
}

TEST(ViewRestarts, ARestartByHandCountsAsARestart) {
  const auto t0 = ViewRestarts::Clock::time_point{} + std::chrono::hours(1);
  ViewRestarts restarts;
  EXPECT_TRUE(restarts.on_death(t0));
  EXPECT_FALSE(restarts.on_death(t0 + seconds(1)));
  restarts.restarted_by_user(t0 + seconds(60));
  EXPECT_FALSE(restarts.on_death(t0 + seconds(61))) << "dying right after the user's restart";
  // Exactly one quiet period after the restart by hand, which replaced t0 as the start of the
  // count.
  EXPECT_TRUE(restarts.on_death(t0 + seconds(60) + ViewRestarts::kQuietPeriod));
}

}  // namespace
}  // namespace km::shell
