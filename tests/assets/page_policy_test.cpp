/*
 * Tests apply_page_policy, which replaces script and style nonce placeholders in a page with fresh
 * nonces and adds those nonces and the given hashes to the policy's script-src and style-src. It
 * also tests secure_nonce, the nonce source used outside tests. A counting source makes the nonces
 * predictable, so whole expected policies can be written out.
 */
#include "assets/page_policy.hpp"

#include <gtest/gtest.h>

namespace {

using vellora::assets::apply_page_policy;
using vellora::assets::PolicyHash;

// Each source owns its counter through the shared_ptr, so copies of it continue one sequence, and
// every new counting_nonces call restarts at 1.
vellora::assets::NonceSource counting_nonces() {
  auto next = std::make_shared<int>(0);
  return [next]() -> vellora::Expected<std::string> { return std::to_string(++*next); };
}

TEST(PagePolicy, AmendsOrCreatesDirectives) {
  struct Case {
    std::string base;
    std::string html;
    std::vector<PolicyHash> hashes;
    std::string policy;
    std::string page;
  };
  // In the first case the script gets nonce 1 and the style nonce 2, although the style comes
  // first in the page. Script placeholders are therefore numbered before style ones, each in its
  // own page order.
  const std::vector<Case> cases{
      // No directive to amend: script-src and style-src are created, starting with 'self'.
      {"default-src 'none'", "<style nonce=\"ST\"></style><script nonce=\"SC\"></script>",
       {{PolicyHash::Kind::Style, "'sha256-s'"}},
       "default-src 'none'; script-src 'self' 'nonce-1'; style-src 'self' 'nonce-2' 'sha256-s'",
       "<style nonce=\"2\"></style><script nonce=\"1\"></script>"},
      // 'self' is not repeated; nonces follow the placeholders' page order, then the hashes.
      {"script-src   'self'  'wasm-unsafe-eval';style-src 'self' 'unsafe-inline'", "SC SC",
       {{PolicyHash::Kind::Script, "'sha256-a'"}},
       "script-src 'self' 'wasm-unsafe-eval' 'nonce-1' 'nonce-2' 'sha256-a'; style-src 'self' 'unsafe-inline'",
       "1 2"},
      // Nothing to add: the policy only gets rewritten in the standard form.
      {"img-src data: ;; object-src 'none'", "<p>plain</p>", {},
       "img-src data:; object-src 'none'", "<p>plain</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    auto result = apply_page_policy(c.html, c.base, c.hashes, "SC", "ST", counting_nonces());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->policy, c.policy);
    EXPECT_EQ(result->html, c.page);
  }
}

TEST(PagePolicy, FailsWhenNoNonceCanBeMade) {
  auto broken = []() -> vellora::Expected<std::string> { return vellora::fail("no random source"); };
  // A nonce is drawn only for a placeholder that is present: the failing source sinks the page
  // with a style placeholder but not the plain page.
  EXPECT_FALSE(apply_page_policy("<style nonce=\"ST\">", "style-src 'self'", {}, "SC", "ST", broken));
  EXPECT_TRUE(apply_page_policy("<p>", "style-src 'self'", {}, "SC", "ST", broken));
}

TEST(PagePolicy, SecureNoncesAreDecimalAndDiffer) {
  const auto a = vellora::assets::secure_nonce();
  const auto b = vellora::assets::secure_nonce();
  ASSERT_TRUE(a && b);
  // Differing draws made only of digits are what the nonce regexes in the serving tests match.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
