#include "account/updater.hpp"

#include <gtest/gtest.h>

#include "account/catalogue.hpp"
#include "app/app_config.hpp"
#include "account_test_support.hpp"

namespace vellora::account::testing {
namespace {

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// A throw-away key pair made by the minisign tool itself, so signing is independent of our checker.
struct SigningKey {
  fs::path folder;
  std::string public_key;  // Base64 of the public-key file, as compiled into the application

  explicit SigningKey(const fs::path& where) : folder(where) {
    fs::create_directories(folder);
    run("minisign -G -W -p " + (folder / "key.pub").string() + " -s " + (folder / "key.sec").string() + " >/dev/null");
    public_key = base64(read_file(folder / "key.pub"));
  }
  // Signs `file` into file.minisig; legacy signs the data itself instead of its digest.
  fs::path sign(const fs::path& file, bool legacy = false, fs::path signature = {}) const {
    if (signature.empty()) signature = file.string() + ".minisig";
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + (folder / "key.sec").string() + " -m " +
        file.string() + " -x " + signature.string() + " -t 'vellora 0.8.0' >/dev/null");
    return signature;
  }
  static void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
};

bool have_minisign() { return std::system("minisign -v >/dev/null 2>&1") == 0; }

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
  for (const char* bad : {"", "1.0", "1.0.0.0", "1.x.0", "1.0.0-", "1.0.0-a..b", "one"})
    EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_minisign()) GTEST_SKIP() << "the minisign tool is not installed";
    key = std::make_unique<SigningKey>(folder.path / "key");
    other = std::make_unique<SigningKey>(folder.path / "other");
    installer = service.folder() / "installer.exe";
    write_file(installer, "MZ" + std::string(300000, 'i'));
    auto made = make_http_client(HttpClientSettings{"vask-desktop", std::chrono::seconds(30), std::chrono::seconds(30),
                                                    service.ca_file()});
    client = *made;
  }
  UpdateSource source(const std::string& public_key = {}) {
    return {service.base() + "/", public_key.empty() ? key->public_key : public_key, "0.7.5"};
  }
  void offer(Json update) { service.set({{"update", std::move(update)}}); }
  Json signed_update(const char* version = "0.8.0") {
    return {{"version", version}, {"notes", "Faster."}, {"file", installer.string()},
            {"signatureFile", key->sign(installer).string()}};
  }

  FakeService service;
  TempFolder folder;
  std::unique_ptr<SigningKey> key, other;
  fs::path installer;
  std::shared_ptr<HttpClient> client;
};

TEST_F(Updates, CheckAnswers) {
  offer({{"status", 204}});
  EXPECT_EQ(*update_check(client, source()), (Json{{"current", "0.7.5"}, {"available", false}}));
  EXPECT_EQ(service.paths().back(), "GET /v1/updates/windows/x86_64/0.7.5");
  offer({{"version", "0.7.5"}});  // not newer
  EXPECT_EQ(*update_check(client, source()), (Json{{"current", "0.7.5"}, {"available", false}}));

  offer(signed_update());
  EXPECT_EQ(*update_check(client, source()),
            (Json{{"current", "0.7.5"}, {"available", true}, {"version", "0.8.0"}, {"notes", "Faster."}, {"manual", false}}));
  // "manual" counts only as the JSON value true; no notes give null.
  for (const auto& [manual, expected] : std::vector<std::pair<Json, bool>>{{true, true}, {"true", false}, {1, false}}) {
    offer({{"version", "0.8.0"}, {"manual", manual}});
    auto info = update_check(client, source());
    EXPECT_EQ((*info)["manual"], expected) << manual.dump();
    EXPECT_EQ((*info)["notes"], nullptr);
  }

  for (const Json& broken : {Json{{"status", 500}}, Json{{"version", "soon"}}, Json{{"notes", "x"}}}) {
    offer(broken);
    EXPECT_EQ(update_check(client, source()).error(), "Could not reach the update server.") << broken.dump();
  }
  EXPECT_EQ(update_check(client, {"https://127.0.0.1:9", key->public_key, "0.7.5"}).error(),
            "Could not reach the update server.");
}

TEST(UpdaterKey, TheBuiltInKeyIsAMinisignPublicKey) {
  auto key = parse_minisign_public_key(app::UPDATER_PUBLIC_KEY);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(app::UPDATER_PUBLIC_KEY.size(), 152u);
  EXPECT_FALSE(parse_minisign_public_key(app::UPDATER_PUBLIC_KEY.substr(0, 148)));
}

TEST_F(Updates, UpdaterConstruction) {
  EXPECT_EQ(update_check(client, {"http://127.0.0.1:9", key->public_key, "0.7.5"}).error(),
            "Updates need a server address that starts with https://.");
  EXPECT_EQ(update_check(client, {"not an address", key->public_key, "0.7.5"}).error(),
            "The server address in settings is not valid.");
  EXPECT_EQ(update_check(client, {service.base(), "bm90IGEga2V5", "0.7.5"}).error(),
            "Could not check for updates: the public key cannot be read");
  auto updater = make_updater(client, source());
  ASSERT_TRUE(updater);
  EXPECT_EQ(updater->endpoint(), service.base() + "/v1/updates/windows/x86_64/0.7.5");
}

TEST_F(Updates, InstallChecksTheSignatureAndEndsOnTheManualPath) {
  offer({{"status", 204}});
  EXPECT_EQ(update_install(client, source()).error(), "Vellora is already up to date.");

  // A genuine installer, in both signature forms: verified, but it cannot run on this system.
  for (bool legacy : {false, true}) {
    Json update = signed_update();
    update["signatureFile"] = key->sign(installer, legacy).string();
    offer(update);
    EXPECT_EQ(update_install(client, source()).error(),
              "The update could not be installed: this computer cannot run the Windows installer. "
              "Download the new version from the download page.");
  }

  // One byte changed after signing, a signature by another key, a signature that is not one.
  Json tampered = signed_update();
  std::string bytes = read_file(installer);
  bytes[bytes.size() / 2] ^= 0x01;
  write_file(service.folder() / "tampered.exe", bytes);
  tampered["file"] = (service.folder() / "tampered.exe").string();
  Json foreign = signed_update();
  foreign["signatureFile"] = other->sign(installer, false, service.folder() / "foreign.minisig").string();
  Json garbage = signed_update();
  garbage.erase("signatureFile");
  garbage["signature"] = "bm9wZQ==";
  const std::pair<Json, std::string> cases[] = {
      {tampered, "the signature does not match"},
      {foreign, "the signature was made with another key"},
      {garbage, "the signature cannot be read"},
  };
  for (const auto& [update, reason] : cases) {
    offer(update);
    EXPECT_EQ(update_install(client, source()).error(), "The update could not be installed: " + reason);
  }
  // The same key id but another key (a forged public key): the signature does not hold.
  auto forged_pub = base64_decode(key->public_key);
  auto other_line = read_file(other->folder / "key.pub");
  auto key_bytes = *base64_decode(other_line.substr(other_line.find('\n') + 1, 56));
  auto own_bytes = *base64_decode(forged_pub->substr(forged_pub->find('\n') + 1, 56));
  std::string mixed = own_bytes.substr(0, 10) + key_bytes.substr(10);
  std::string forged = forged_pub->substr(0, forged_pub->find('\n') + 1) + base64(mixed) + "\n";
  offer(signed_update());
  EXPECT_EQ(update_install(client, source(base64(forged))).error(),
            "The update could not be installed: the signature does not match");
}

TEST_F(Updates, StartupCheckIsSilentWithoutAnUpdateAndTellsEveryoneWithOne) {
  std::vector<std::string> steps;
  UpdateNotice notice;
  notice.set_tray_title = [&](const std::string& title) { steps.push_back("tray " + title); };
  notice.open_settings = [&] { steps.push_back("settings"); };
  notice.emit_all = [&](std::string_view event, std::string payload) { steps.push_back(std::string(event) + " " + payload); };

  offer({{"status", 204}});
  startup_update_check(client, source(), notice);
  startup_update_check(client, {"https://127.0.0.1:9", key->public_key, "0.7.5"}, notice);  // no network
  EXPECT_TRUE(steps.empty());

  offer({{"version", "0.8.0"}});
  startup_update_check(client, source(), notice);
  EXPECT_EQ(steps, (std::vector<std::string>{"tray Vellora 0.7.5 \u2192 0.8.0", "settings",
                                             R"(vask://update {"version":"0.8.0","notes":null})"}));
}

}  // namespace
}  // namespace vellora::account::testing
