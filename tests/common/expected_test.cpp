/*
 * Checks that Expected holds either a value or a fail() message, that value_or falls back on
 * error, and that Expected<void> starts as success.
 */
#include "common/expected.hpp"

#include <gtest/gtest.h>

using vellora::Expected;
using vellora::fail;

TEST(Expected, CarriesValueOrError) {
  Expected<int> good = 7;
  Expected<int> bad = fail("nope");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 7);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "nope");
  EXPECT_EQ(bad.value_or(3), 3);
  Expected<void> done;
  Expected<void> failed = fail("broken");
  EXPECT_TRUE(done);
  EXPECT_EQ(failed.error(), "broken");
}
