/*
 * Draws 64 tokens, checking each is 64 lowercase hexadecimal characters and that no two are equal.
 */
#include "common/token.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(Token, SixtyFourLowerCaseHexDigitsFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto token = vellora::make_token_hex();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 64u);
}
