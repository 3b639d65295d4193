/*
 * Tests mark_inline_elements, which inserts a script or style nonce into every inline script and
 * style start tag of a page. It refuses pages where the insertion could end up in the wrong place.
 */
#include "html_nonces.hpp"

#include <gtest/gtest.h>

namespace {

using vellora::embed::mark_inline_elements;

TEST(HtmlNonces, MarksInlineScriptsAndStylesOnly) {
  // The nonce goes right after the tag name, keeping the tag's own case and whatever whitespace
  // follows it. A script with a src attribute is left untouched, but "src" appearing as a value
  // does not count. Tags inside a script's text or inside a comment are not marked, and neither
  // are longer names such as stylesheet.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<style>a{}</style>", "<style nonce=\"ST\">a{}</style>"},
      {"<Style\nmedia=x>a{}</style>", "<Style nonce=\"ST\"\nmedia=x>a{}</style>"},
      {"<script>1</script>", "<script nonce=\"SC\">1</script>"},
      {"<script type=module src=/a.js></script>", "<script type=module src=/a.js></script>"},
      {"<script data-x='src'>1</script>", "<script nonce=\"SC\" data-x='src'>1</script>"},
      {"<script>'<style>'</script><style>b{}</style>",
       "<script nonce=\"SC\">'<style>'</script><style nonce=\"ST\">b{}</style>"},
      {"<!-- <style></style> --><stylesheet><scripts>", "<!-- <style></style> --><stylesheet><scripts>"},
      {"<link rel=stylesheet href=/a.css>", "<link rel=stylesheet href=/a.css>"},
  };
  for (const auto& [page, marked] : cases) {
    const auto result = mark_inline_elements(page, {"SC", "ST"});
    ASSERT_TRUE(result) << page;
    EXPECT_EQ(*result, marked);
  }
}

TEST(HtmlNonces, RefusesPagesThatWouldMisplaceNonces) {
  // Page text that already contains a nonce token is refused. An inline style that already has a
  // nonce is refused. An external script that already has a nonce passes, since it is never marked
  // anyway.
  EXPECT_FALSE(mark_inline_elements("<p>SC</p>", {"SC", "ST"}));
  EXPECT_FALSE(mark_inline_elements("<style nonce=abc></style>", {"SC", "ST"}));
  EXPECT_TRUE(mark_inline_elements("<script src=/a.js nonce=abc></script>", {"SC", "ST"}));
}

}  // namespace
