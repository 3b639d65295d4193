/*
 * Tests serve_asset against the fixture asset table. It checks how request paths resolve to files
 * and content types and the fallback to the avatar page. It also checks the content security
 * policy on HTML answers, with per-load nonces and script hashes, and the 500 answer of an empty
 * store. Bodies are compared with files read straight from VELLORA_ASSET_FIXTURE_DIR, and policies
 * are compared after parse_policy splits them into directives.
 */
#include "assets/serve_asset.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "assets/content_security_policy.hpp"
#include "assets/page_policy.hpp"

namespace vellora::assets {
// Only declared here; the definition comes from another translation unit linked into the test.
const AssetTable& fixture_asset_table();
}

namespace {

using vellora::assets::AssetStore;
using vellora::assets::serve_asset;
using vellora::shell::SchemeResponse;

// Reads the file whole, in binary. A file that cannot be opened yields an empty string rather than
// an exception.
std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::string(VELLORA_ASSET_FIXTURE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The first header with that name, or the marker <absent>, which no real value in these tests
// equals.
std::string header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<absent>";
}

// One static store serves every call; the request carries the full URI and the raw path.
SchemeResponse serve(const std::string& path) {
  static const AssetStore store(vellora::assets::fixture_asset_table());
  return serve_asset(store, {"vellora://localhost" + path, path});
}

// Sources of the first directive with that name, or none when the policy lacks it.
std::vector<std::string> sources_of(const std::string& policy, const std::string& directive) {
  for (const auto& parsed : vellora::assets::parse_policy(policy))
    if (parsed.name == directive) return parsed.sources;
  return {};
}

// Collects capture group 1 of every match, in text order.
std::vector<std::string> all_matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

struct Case {
  std::string path;
  std::string served;  // fixture file whose content is the answer
  std::string type;
};

TEST(ServeAsset, ResolvesRequestsToFilesAndTypes) {
  // Percent-encoded slashes and backslashes act as separators, and a folder path resolves to its
  // index.html. Lookup is case-sensitive, so /Index.html and /Settings fall back. A '..' step is
  // not resolved, and a bad escape or an invalid byte also ends at the avatar page with status
  // 200.
  const std::vector<Case> cases{
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/settings", "settings.html", "text/html"},
      {"/settings/", "settings.html", "text/html"},
      {"/settings.html?tab=live#top", "settings.html", "text/html"},
      {"/guide", "guide/index.html", "text/html"},
      {"/guide/", "guide/index.html", "text/html"},
      {"/characters/index.json?x=1#y", "characters/index.json", "application/json"},
      {"/characters/index.json#y?x=1", "characters/index.json", "application/json"},
      {"/characters/vask%2Emiso.vask", "characters/vask.miso.vask", "application/zip"},
      {"/characters/vask%2emiso.vask", "characters/vask.miso.vask", "application/zip"},
      {"/characters%2Fvask.miso.vask", "characters/vask.miso.vask", "application/zip"},
      {"/characters%5Cvask.miso.vask", "characters/vask.miso.vask", "application/zip"},
      {"//characters/./vask.miso.vask", "characters/vask.miso.vask", "application/zip"},
      {"/characters/vask.mochi.vrm", "characters/vask.mochi.vrm", "text/html"},
      {"/mediapipe/wasm/vision.wasm", "mediapipe/wasm/vision.wasm", "application/wasm"},
      {"/mediapipe/model.task", "mediapipe/model.task", "text/html"},
      {"/thumbs/vask.miso.png", "thumbs/vask.miso.png", "image/png"},
      {"/logo.svg", "logo.svg", "image/svg+xml"},
      {"/thumbs/odd.svg", "thumbs/odd.svg", "image/svg+xml"},
      {"/assets/app-Ab12_x-Z.js", "assets/app-Ab12_x-Z.js", "text/javascript"},
      {"/assets/settings-Q9.css", "assets/settings-Q9.css", "text/css"},
      // Everything else is answered with the avatar page and status 200.
      {"/characters/vask.nobody.vask", "index.html", "text/html"},
      {"/Index.html", "index.html", "text/html"},
      {"/Settings", "index.html", "text/html"},
      {"/characters/../characters/index.json", "index.html", "text/html"},
      {"/assets/%ZZ.js", "index.html", "text/html"},
      {"/%FF", "index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const SchemeResponse response = serve(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Type"), c.type);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "vellora://localhost");
    // Only HTML answers carry a policy. Their bodies differ from the fixture by the substituted
    // nonces, so only the title element is compared.
    const bool page = c.served.ends_with(".html");
    EXPECT_EQ(header(response, "Content-Security-Policy") != "<absent>", page);
    if (page) {
      // The regex reduces the fixture to its title element, which is then searched for in the
      // served body.
      const std::string title = std::regex_replace(fixture_file(c.served), std::regex("[\\s\\S]*(<title>[^<]*</title>)[\\s\\S]*"), "$1");
      EXPECT_NE(response.body.find(title), std::string::npos) << response.body;
    } else {
      EXPECT_EQ(response.body, fixture_file(c.served));
    }
  }
}

TEST(ServeAsset, AvatarPageGetsFreshNoncesMatchingItsPolicy) {
  // The style pattern ignores case, so an upper-case tag would still be counted.
  const std::regex style_nonce_attribute(R"re(<style nonce="(\d+)")re", std::regex::icase);
  const std::regex script_nonce_attribute(R"re(<script nonce="(\d+)")re");
  const std::regex nonce_source(R"re('nonce-(\d+)')re");

  // Nonces from both loads are pooled to show that no value repeats across loads.
  std::vector<std::string> seen;
  for (int load = 0; load < 2; ++load) {
    const SchemeResponse response = serve("/");
    const std::string policy = header(response, "Content-Security-Policy");
    std::string style_src, script_src;
    for (const auto& s : sources_of(policy, "style-src")) style_src += s + " ";
    for (const auto& s : sources_of(policy, "script-src")) script_src += s + " ";

    // Two inline style elements and one inline script: each its own nonce, in page order, and
    // the commented-out element and the tag-like text inside the script untouched.
    const auto styles = all_matches(response.body, style_nonce_attribute);
    const auto scripts = all_matches(response.body, script_nonce_attribute);
    ASSERT_EQ(styles.size(), 2u) << response.body;
    ASSERT_EQ(scripts.size(), 1u) << response.body;
    // For each element kind, the policy's nonces must equal the page's, value for value and in the
    // same order.
    EXPECT_EQ(all_matches(style_src, nonce_source), styles);
    EXPECT_EQ(all_matches(script_src, nonce_source), scripts);
    EXPECT_NE(styles[0], styles[1]);
    EXPECT_NE(response.body.find("<!-- <style>commented out"), std::string::npos);
    EXPECT_NE(response.body.find("\"<style>not a tag</style>\""), std::string::npos);
    // No placeholder of this prefix may survive substitution.
    EXPECT_EQ(response.body.find("__VELLORA_"), std::string::npos);
    EXPECT_NE(response.body.find(R"(<script type="module" crossorigin src="/assets/app-Ab12_x-Z.js">)"),
              std::string::npos)
        << "an external script gets no nonce";

    // The configured sources stay first; the hashes of the table's two scripts follow.
    const auto script_sources = sources_of(policy, "script-src");
    // Five at least: 'self', 'wasm-unsafe-eval', the one script nonce and the table's two script
    // hashes.
    ASSERT_GE(script_sources.size(), 5u);
    EXPECT_EQ(script_sources[0], "'self'");
    EXPECT_EQ(script_sources[1], "'wasm-unsafe-eval'");
    EXPECT_EQ(script_sources.back().rfind("'sha256-", 0), 0u);
    EXPECT_EQ(sources_of(policy, "style-src")[1], "'unsafe-inline'");

    seen.insert(seen.end(), styles.begin(), styles.end());
    seen.insert(seen.end(), scripts.begin(), scripts.end());
  }
  std::sort(seen.begin(), seen.end());
  // Once sorted, std::unique returns end only if no two neighbours are equal.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "a nonce was used twice";
}

TEST(ServeAsset, PageWithoutInlineElementsGetsHashesAndNoNonce) {
  const SchemeResponse response = serve("/settings");
  const std::string policy = header(response, "Content-Security-Policy");
  EXPECT_EQ(response.body, fixture_file("settings.html"));
  // With no inline elements no nonce is drawn, so the body is the fixture byte for byte.
  EXPECT_EQ(policy.find("nonce"), std::string::npos);

  const AssetStore store(vellora::assets::fixture_asset_table());
  std::vector<std::string> expected{"'self'", "'wasm-unsafe-eval'"};
  // The hashes are taken from the store itself, so the test needs no hash values of its own.
  for (const auto& hash : store.policy_hashes("/settings.html")) expected.emplace_back(hash.source);
  EXPECT_EQ(expected.size(), 4u) << "one hash per script of the fixture";
  EXPECT_EQ(sources_of(policy, "script-src"), expected);

  // Apart from script-src the policy is the configured one, directive for directive.
  auto configured = vellora::assets::parse_policy(vellora::assets::CONTENT_SECURITY_POLICY);
  auto served = vellora::assets::parse_policy(policy);
  // Same directives in the same order; only script-src may differ, by the added hashes.
  ASSERT_EQ(served.size(), configured.size());
  for (std::size_t i = 0; i < served.size(); ++i) {
    EXPECT_EQ(served[i].name, configured[i].name);
    if (served[i].name != "script-src") {
      EXPECT_EQ(served[i].sources, configured[i].sources);
    }
  }
}

TEST(ServeAsset, EmptyTableAnswers500WithTheRequestName) {
  const AssetStore empty;
  // The body names the decoded request name with invalid bytes replaced: for example /a%20b/
  // becomes 'a b'.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "asset not found: index.html"},
      {"/settings?x=1", "asset not found: settings"},
      {"/a%20b/", "asset not found: a b"},
      {"/%FF", "asset not found: \xEF\xBF\xBD"},
  };
  for (const auto& [path, body] : cases) {
    const SchemeResponse response = serve_asset(empty, {"vellora://localhost" + path, path});
    // With no entries there is not even a fallback page, and the answer is a 500 in plain text.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, body);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "vellora://localhost");
  }
}

}  // namespace
