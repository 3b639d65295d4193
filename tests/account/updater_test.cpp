/*
 * Tests for the update client, run against a fake update service. Version ordering is checked on
 * its own. The Updates fixture builds an HTTP client that trusts only the fake service's
 * certificate and an update source that claims version 0.7.5. Each test calls offer to set the
 * manifest the service will return, then calls update_check, update_install or
 * startup_update_check. It checks the reply JSON, the error text, or the paths the service
 * recorded.
 */
#include "account/updater.hpp"

#include <gtest/gtest.h>

#include "account/catalogue.hpp"
#include "account/minisign.hpp"
#include "app/app_config.hpp"
#include "account_test_support.hpp"

namespace vellora::account::testing {
namespace {

TEST(Versions, SemanticPrecedence) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"0.7.5", "0.7.5", 0},   {"0.7.6", "0.7.5", 1},       {"0.10.0", "0.9.9", 1},
      {"v1.0.0", "0.7.5", 1},  {"1.0.0-beta", "1.0.0", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-rc.11", "1.0.0-rc.2", 1}, {"1.0.0+build.5", "1.0.0", 0}, {"1.0.0-a", "1.0.0-a.1", -1},
  };
  for (const auto& [a, b, order] : cases) {
    EXPECT_EQ(compare_versions(a, b), order) << a << " vs " << b;
    EXPECT_EQ(compare_versions(b, a), -order) << b << " vs " << a;
  }
  // Malformed versions give no result at all, not an ordering. This covers too few or too many
  // parts, a non-numeric part, an empty pre-release, and an empty identifier between dots.
  for (const char* bad : {"", "1.0", "1.0.0.0", "1.x.0", "1.0.0-", "1.0.0-a..b", "one"})
    EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = make_http_client(HttpClientSettings{"vask-desktop", std::chrono::seconds(30), std::chrono::seconds(30),
                                                    service.ca_file()});
    client = *made;
  }
  // The base ends in "/", yet the endpoint expected in UpdaterConstruction has no doubled slash,
  // so the updater joins the two parts itself.
  UpdateSource source() { return {service.base() + "/", std::string(app::UPDATER_PUBLIC_KEY), "0.7.5"}; }
  // Replaces the fake's whole control document, so earlier settings are dropped.
  void offer(Json update) { service.set({{"update", std::move(update)}}); }

  FakeService service;
  std::shared_ptr<HttpClient> client;
};

TEST_F(Updates, CheckAnswers) {
  // A 204 means no update. The request path carries the platform, the architecture and the current
  // version from source().
  offer({{"status", 204}});
  EXPECT_EQ(*update_check(client, source()), (Json{{"current", "0.7.5"}, {"available", false}}));
  EXPECT_EQ(service.paths().back(), "GET /v1/updates/windows/x86_64/0.7.5");
  offer({{"version", "0.7.5"}});  // not newer
  EXPECT_EQ(*update_check(client, source()), (Json{{"current", "0.7.5"}, {"available", false}}));

  // Every offered update is installed by hand here, whatever the manifest's "manual" says; no notes
  // give null.
  for (const Json& manual : {Json(true), Json(false), Json("true"), Json(1), Json()}) {
    Json update = {{"version", "0.8.0"}, {"notes", "Faster."}};
    // A null case leaves "manual" out of the manifest entirely, so a missing key is covered too.
    if (!manual.is_null()) update["manual"] = manual;
    offer(update);
    EXPECT_EQ(*update_check(client, source()),
              (Json{{"current", "0.7.5"}, {"available", true}, {"version", "0.8.0"}, {"notes", "Faster."}, {"manual", true}}))
        << manual.dump();
  }
  offer({{"version", "0.8.0"}});
  // Missing notes come back as an explicit null, not as an absent key.
  EXPECT_EQ((*update_check(client, source()))["notes"], nullptr);

  // A server error, a version that is not semantic, and a manifest with no version all give the
  // same error as an unreachable server.
  for (const Json& broken : {Json{{"status", 500}}, Json{{"version", "soon"}}, Json{{"notes", "x"}}}) {
    offer(broken);
    EXPECT_EQ(update_check(client, source()).error(), "Could not reach the update server.") << broken.dump();
  }
  // Nothing listens on port 9 of loopback.
  EXPECT_EQ(update_check(client, {"https://127.0.0.1:9", source().public_key, "0.7.5"}).error(),
            "Could not reach the update server.");
}

TEST(UpdaterKey, TheBuiltInKeyIsAMinisignPublicKey) {
  auto key = parse_minisign_public_key(app::UPDATER_PUBLIC_KEY);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(app::UPDATER_PUBLIC_KEY.size(), 152u);
  // A 148-character prefix of the 152-character key must fail to parse, so parsing checks the full
  // length.
  EXPECT_FALSE(parse_minisign_public_key(app::UPDATER_PUBLIC_KEY.substr(0, 148)));
}

TEST_F(Updates, UpdaterConstruction) {
  // These errors come before any request: a plain-http base is refused, an unparseable base comes
  // next, and then a key that does not decode.
  EXPECT_EQ(update_check(client, {"http://127.0.0.1:9", source().public_key, "0.7.5"}).error(),
            "Updates need a server address that starts with https://.");
  EXPECT_EQ(update_check(client, {"not an address", source().public_key, "0.7.5"}).error(),
            "The server address in settings is not valid.");
  EXPECT_EQ(update_check(client, {service.base(), "bm90IGEga2V5", "0.7.5"}).error(),
            "Could not check for updates: the public key cannot be read");
  auto updater = make_updater(client, source());
  ASSERT_TRUE(updater);
  EXPECT_EQ(updater->endpoint(), service.base() + "/v1/updates/windows/x86_64/0.7.5");
}

// This system cannot run the service's installers: an install ends on the manual path at once,
// and a large installer is never fetched.
TEST_F(Updates, InstallTakesTheManualPathWithoutDownloading) {
  offer({{"status", 204}});
  // With no update offered, install fails with an up-to-date message, not the manual-path message.
  EXPECT_EQ(update_install(client, source()).error(), "Vellora is already up to date.");

  offer({{"version", "0.8.0"}, {"body", {{"magic", "MZ"}, {"size", 200'000'000}}}, {"signature", "c2lnbmVk"}});
  EXPECT_EQ(update_install(client, source()).error(),
            "The update could not be installed: on Linux, new versions of Vellora come from the download page.");
  // Exactly one manifest request per install call, and no request for the 200,000,000-byte body or
  // its signature.
  EXPECT_EQ(service.paths(), (std::vector<std::string>{"GET /v1/updates/windows/x86_64/0.7.5",
                                                       "GET /v1/updates/windows/x86_64/0.7.5"}));
}

TEST_F(Updates, StartupCheckIsSilentWithoutAnUpdateAndTellsEveryoneWithOne) {
  std::vector<std::string> steps;
  UpdateNotice notice;
  notice.set_tray_title = [&](const std::string& title) { steps.push_back("tray " + title); };
  notice.open_settings = [&] { steps.push_back("settings"); };
  notice.emit_all = [&](std::string_view event, std::string payload) { steps.push_back(std::string(event) + " " + payload); };

  offer({{"status", 204}});
  startup_update_check(client, source(), notice);
  // A failed check is as silent as "no update": no tray, settings or event step.
  startup_update_check(client, {"https://127.0.0.1:9", source().public_key, "0.7.5"}, notice);  // no network
  EXPECT_TRUE(steps.empty());

  offer({{"version", "0.8.0"}});
  startup_update_check(client, source(), notice);
  // The order is fixed: tray title first, then settings, then one broadcast event whose payload
  // has null notes.
  EXPECT_EQ(steps, (std::vector<std::string>{"tray Vellora 0.7.5 \u2192 0.8.0", "settings",
                                             R"(vask://update {"version":"0.8.0","notes":null})"}));
}

}  // namespace
}  // namespace vellora::account::testing
