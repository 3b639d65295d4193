// A page whose web process keeps ending is loaded again a few times a minute at most.
#include <gtest/gtest.h>

#include "shell/reload_budget.hpp"

namespace vellora::shell {
namespace {

using namespace std::chrono_literals;

TEST(ReloadBudget, AFewTimesAMinuteThenNotUntilTheMinuteHasPassed) {
  ReloadBudget budget;  // 3 a minute
  const auto t0 = ReloadBudget::Clock::now();
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + 10s));
  EXPECT_TRUE(budget.take(t0 + 20s));
  EXPECT_FALSE(budget.take(t0 + 30s));
  EXPECT_FALSE(budget.take(t0 + 59s));
  // A minute after the first, one is free again; a refusal counted nothing.
  EXPECT_TRUE(budget.take(t0 + 60s));
  EXPECT_FALSE(budget.take(t0 + 61s));
  EXPECT_TRUE(budget.take(t0 + 70s));
  // A page that ends now and then is always loaded again.
  ReloadBudget steady;
  for (int minute = 0; minute < 10; ++minute) EXPECT_TRUE(steady.take(t0 + minute * 25s)) << minute;
}

}  // namespace
}  // namespace vellora::shell
