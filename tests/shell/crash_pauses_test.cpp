// A page whose web process keeps ending is loaded again after pauses that grow, and never given up.
#include <gtest/gtest.h>

#include <vector>

#include "shell/crash_pauses.hpp"

namespace vellora::shell {
namespace {

using std::chrono::milliseconds;

std::vector<long> pauses(CrashPauses& schedule, int crashes) {
  std::vector<long> seconds;
  for (int i = 0; i < crashes; ++i) seconds.push_back(static_cast<long>(schedule.crashed().count() / 1000));
  return seconds;
}

TEST(CrashPauses, DoubleFromASecondToAMinuteAndNeverStop) {
  CrashPauses schedule;
  EXPECT_EQ(pauses(schedule, 10), (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60, 60}));
  // Hundreds of crashes later the page is still loaded again, a minute apart.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(schedule.crashed(), CrashPauses::kLongest) << i;
}

TEST(CrashPauses, APageThatStayedUpStartsAfresh) {
  CrashPauses schedule;
  EXPECT_EQ(pauses(schedule, 3), (std::vector<long>{1, 2, 4}));
  schedule.stayed_up();
  EXPECT_EQ(schedule.in_a_row(), 0);
  EXPECT_EQ(pauses(schedule, 2), (std::vector<long>{1, 2}));
}

}  // namespace
}  // namespace vellora::shell
