/*
 * Tests the sign-in, registration and sign-out flows against a fake service with a fresh data
 * folder, and tests how the device name is taken from the environment. Each AccountFlows test
 * starts with two accounts on the service: A owns fox and owl, and B owns cat. The record is
 * checked both through the store and on disk, and events are checked through the Emitted sink.
 * COMPUTERNAME is fixed, so every request and answer carries the device "Test PC".
 */
#include "account/account_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "account/library_sync.hpp"
#include "account_test_support.hpp"
#include "wait_until.hpp"

namespace vellora::account::testing {
namespace {

// One entry of the service's "accounts" list: its address, its password and the library items it
// owns.
Json account(const char* email, const char* password, Json library = Json::array()) {
  return {{"email", email}, {"password", password}, {"library", std::move(library)}};
}

// A library item whose title is built from its id. `size` is the byte count in its body
// description: 64 by default, and 640 KiB for the held model in the left-behind sync test.
Json item(const char* id, const char* version, int size = 64) {
  return {{"id", id}, {"version", version}, {"title", std::string("Title ") + id}, {"body", {{"magic", "PK"}, {"size", size}}}};
}

// Puts the named environment variables back on destruction, and unsets those that were absent, so
// these tests do not leak COMPUTERNAME or HOSTNAME into others.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::vector<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      // nullopt records a variable that was not set, which differs from one set to an empty
      // string.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentGuard() {
    // The names are kept as pointers, so they must outlive the guard; string literals do.
    for (const auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(DeviceName, CleansTheComputerNameAndFallsBack) {
  EnvironmentGuard guard({"COMPUTERNAME", "HOSTNAME"});
  const std::string seventy(70, 'n');
  // Control characters are dropped. A name that is blank or only control characters falls back to
  // "This computer", a long name is cut to 60 bytes, and inner and outer spaces stay.
  const std::pair<const char*, std::string> cases[] = {
      {"Studio\aPC", "StudioPC"},
      {"Bàn \xC2\x85phím", "Bàn phím"},  // U+0085 dropped
      {"   ", "This computer"},
      {"\t\x01", "This computer"},
      {seventy.c_str(), std::string(60, 'n')},
      {" padded ", " padded "},
  };
  // With HOSTNAME unset, each expected value comes from COMPUTERNAME alone.
  unsetenv("HOSTNAME");
  for (const auto& [raw, expected] : cases) {
    setenv("COMPUTERNAME", raw, 1);
    EXPECT_EQ(device_name(), expected) << raw;
  }
  // Not UTF-8: the next source is asked.
  setenv("COMPUTERNAME", "\xff\xfe", 1);
  setenv("HOSTNAME", "from-hostname", 1);
  EXPECT_EQ(device_name(), "from-hostname");
  unsetenv("COMPUTERNAME");
  unsetenv("HOSTNAME");
  // The buffer is zeroed and handed over one byte short, so the name always ends in a terminator.
  // With neither variable set, the system host name is expected, or the fallback when it is empty.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(device_name(), std::string(host).empty() ? "This computer" : std::string(host));
}

class AccountFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("COMPUTERNAME", "Test PC", 1);
    // The starting state for every flow test. Tests that need other replies replace it with their
    // own set().
    service.set({{"accounts", {account("a@example.test", "pw-a", {item("fox", "1"), item("owl", "1")}),
                               account("b@example.test", "pw-b", {item("cat", "1")})}}});
  }
  void TearDown() override { unsetenv("COMPUTERNAME"); }

  // A copy of the record, taken through with_saved.
  Saved record() { return store->with_saved([](const Saved& saved) { return saved; }); }
  Expected<Json> login(const char* email, const char* password) {
    return account_login(*store, service.base(), email, password, emitted.sink());
  }

  FakeService service;
  TempFolder folder;
  // Members start in declaration order, so the folder exists before the store is made. The store
  // is given the fake service's CA file.
  std::shared_ptr<AccountStore> store = make_store(folder.path, service.ca_file());
  Emitted emitted;
};

TEST_F(AccountFlows, LoginSyncsEmitsAndAnAccountChangeDeletesOnlyDownloadedModels) {
  // An imported character with its file on disk, to show that an account change spares it.
  store->with_saved([](Saved& saved) { saved.imported["my.own"] = {"Own", "2d"}; });
  write_file(folder.path / "characters" / "my.own.vask", "PK");

  auto info = login("a@example.test", "pw-a");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, (Json{{"signedIn", true}, {"email", "a@example.test"}, {"device", "Test PC"}}));
  ASSERT_EQ(emitted.events().size(), 1u);
  EXPECT_EQ(emitted.events()[0].first, "vask://account");
  EXPECT_EQ(emitted.events()[0].second, R"({"signedIn":true,"email":"a@example.test","device":"Test PC"})");
  // front() is the login request, which carries the device name.
  auto login_request = service.requests().front();
  EXPECT_EQ(login_request["path"], "/v1/auth/login");
  EXPECT_EQ(login_request["body"].dump(), R"({"email":"a@example.test","password":"pw-a","device":{"name":"Test PC"}})");
  EXPECT_EQ(record().models.size(), 2u);
  EXPECT_TRUE(fs::exists(model_file_path(folder.path, "fox")));
  // After the sync, the record on disk equals the one in memory.
  EXPECT_EQ(saved_on_disk(folder.path), record());

  // The same account again keeps the models (nothing downloaded again).
  service.clear_requests();
  ASSERT_TRUE(login("a@example.test", "pw-a"));
  // Both models are at their listed versions, so only the login and the library list are
  // requested.
  EXPECT_EQ(service.paths(), (std::vector<std::string>{"POST /v1/auth/login", "GET /v1/library"}));

  // Another account: every downloaded model goes, the imported character stays.
  ASSERT_TRUE(login("b@example.test", "pw-b"));
  // fox and owl were A's downloads. B's sync leaves only cat.
  EXPECT_FALSE(fs::exists(model_file_path(folder.path, "fox")));
  EXPECT_FALSE(fs::exists(model_file_path(folder.path, "owl")));
  EXPECT_EQ(record().models.size(), 1u);
  EXPECT_TRUE(record().models.count("cat"));
  EXPECT_EQ(record().imported.size(), 1u);
  EXPECT_TRUE(fs::exists(folder.path / "characters" / "my.own.vask"));
  EXPECT_EQ(record().email, "b@example.test");
}

TEST_F(AccountFlows, AReplyWithoutTheAccountsAddressCountsAsAnotherAccount) {
  ASSERT_TRUE(login("a@example.test", "pw-a"));
  // A failing library stops the sync, so only the account change can delete the models.
  Json data = {{"accounts", {{{"email", "a@example.test"}, {"password", "pw-a"}, {"replyEmail", nullptr}}}},
               {"routes", {{"/v1/library", {{"status", 500}, {"raw", ""}}}}}};
  service.set(data);
  ASSERT_TRUE(login("a@example.test", "pw-a"));
  // No sync ran, so the models from the first sign-in were removed by the account change alone.
  EXPECT_TRUE(record().models.empty());
  EXPECT_EQ(record().email, "a@example.test");  // the typed address
}

TEST_F(AccountFlows, ASyncLeftBehindByAnAccountChangeTouchesNothingOfTheNextAccount) {
  struct Case {
    const char* what;
    bool sign_out, sign_in_b;
  };
  const Case cases[] = {
      {"another account signs in", false, true},
      {"signed out, then another account", true, true},
      {"signed out", true, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder and store, so files and records from earlier cases do not
    // carry over.
    TempFolder data;
    store = make_store(data.path, service.ca_file());
    // A's one model is held by the service until the account has changed.
    const fs::path release = data.path / "release";
    Json held = item("big", "1", 640 * 1024);
    held["hold"] = release.string();
    service.set({{"accounts", {account("a@example.test", "pw-a", {held}), account("b@example.test", "pw-b", {item("cat", "1")})}}});
    service.clear_requests();

    // Starts as an error, so a thread that never assigned it would fail the check below.
    Expected<Json> a_answer = fail("not answered");
    std::thread a([&] { a_answer = login("a@example.test", "pw-a"); });
    // Waits until A's sync has asked for the held download, so the change of account happens while
    // that download is open.
    ASSERT_TRUE(vellora::testing::wait_until([&] {
      const auto paths = service.paths();
      return std::find(paths.begin(), paths.end(), "GET /v1/library/big/download") != paths.end();
    })) << c.what;
    if (c.sign_out) account_logout(*store, service.base(), emitted.sink());
    if (c.sign_in_b) {
      auto b_answer = login("b@example.test", "pw-b");
      ASSERT_TRUE(b_answer) << b_answer.error();
      EXPECT_EQ((*b_answer)["email"], "b@example.test") << c.what;
    }
    // A snapshot taken after the change. Letting A's download finish must not alter it.
    const Saved before_release = record();
    // Creating the release file lets the held download go on.
    write_file(release, "");
    a.join();

    // A's sign-in answers as A, no longer signed in; its download went nowhere.
    ASSERT_TRUE(a_answer) << a_answer.error();
    EXPECT_EQ((*a_answer)["email"], "a@example.test") << c.what;
    EXPECT_FALSE((*a_answer)["signedIn"].get<bool>()) << c.what;
    EXPECT_EQ(record(), before_release) << c.what;
    EXPECT_EQ(saved_on_disk(data.path), record()) << c.what;
    std::vector<std::string> files;
    std::error_code missing;
    // The error_code form makes a missing models folder give no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(data.path / "models", missing)) files.push_back(entry.path().filename());
    // Only B's file may be left; A's big model must not appear.
    EXPECT_EQ(files, c.sign_in_b ? std::vector<std::string>{"cat.vaskx"} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(record().models.count("cat"), c.sign_in_b ? 1u : 0u) << c.what;
  }
}

TEST_F(AccountFlows, FailedSignInsLeaveTheRecordAlone) {
  ASSERT_TRUE(login("a@example.test", "pw-a"));
  const Saved before = record();
  const auto events = emitted.events().size();
  EXPECT_EQ(login("a@example.test", "wrong").error(), "Wrong email or password.");
  // Replies without a usable session: none, empty, or one that could not go back in a header (a
  // stored one would fail every later request).
  const Json replies[] = {
      {{"user", {{"email", "x"}}}},
      {{"session", ""}},
      {{"session", "sess-a\r\nX-Injected: 1"}},
      {{"session", "sess-b\n"}},
      {{"session", "\rsess-c"}},
      {{"session", std::string("sess\0d", 6)}},
  };
  for (const Json& reply : replies) {
    // Each bad reply replaces the login route with a 200 carrying it, and every one must be
    // refused the same way.
    service.set({{"routes", {{"/v1/auth/login", {{"status", 200}, {"json", reply}}}}}});
    EXPECT_EQ(login("a@example.test", "pw-a").error(), "The server sent an unreadable reply.") << reply.dump();
  }
  // The record, the file on disk and the event count are all unchanged.
  EXPECT_EQ(record(), before);
  EXPECT_EQ(saved_on_disk(folder.path), before);
  EXPECT_EQ(emitted.events().size(), events);
}

TEST_F(AccountFlows, RegisterThenSignInAndItsFailures) {
  auto info = account_register(*store, service.base(), "new@example.test", "pw-n", emitted.sink());
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE((*info)["signedIn"].get<bool>());
  // Registration sends only the email and password, with no device object, unlike the login
  // request.
  EXPECT_EQ(service.requests().front()["body"].dump(), R"({"email":"new@example.test","password":"pw-n"})");
  EXPECT_EQ(emitted.events().size(), 1u);

  auto again = account_register(*store, service.base(), "new@example.test", "pw-n", emitted.sink());
  EXPECT_EQ(again.error(), "An account with that email already exists.");

  // Signed up, but the sign-in fails: its error, and this computer stays signed out.
  account_logout(*store, service.base(), emitted.sink());
  // Registration succeeds here but the sign-in after it meets a 503, and the message from its
  // reply becomes the error.
  service.set({{"routes", {{"/v1/auth/login", {{"status", 503}, {"json", {{"message", "Try later."}}}}}}}});
  auto half = account_register(*store, service.base(), "other@example.test", "pw", emitted.sink());
  EXPECT_EQ(half.error(), "Try later.");
  // No session is stored after the half-finished registration.
  EXPECT_EQ(record().session, "");
}

TEST_F(AccountFlows, LogoutAlwaysSucceedsAndKeepsEverythingButTheSession) {
  // Signed out already: no request, still an answer.
  auto info = account_logout(*store, service.base(), emitted.sink());
  EXPECT_FALSE(info["signedIn"].get<bool>());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(emitted.events().size(), 1u);

  ASSERT_TRUE(login("a@example.test", "pw-a"));
  const std::string session = record().session;
  service.clear_requests();
  info = account_logout(*store, service.base(), emitted.sink());
  EXPECT_EQ(info, (Json{{"signedIn", false}, {"email", "a@example.test"}, {"device", "Test PC"}}));
  EXPECT_EQ(service.paths(), std::vector<std::string>{"POST /v1/auth/logout"});
  // The models are kept on sign-out; only the session is cleared, on disk too.
  EXPECT_EQ(record().models.size(), 2u);
  EXPECT_EQ(saved_on_disk(folder.path).session, "");

  // Even when the service cannot be reached.
  store->with_saved([&](Saved& saved) { saved.session = session; });
  // A base address other than the fake service's: the sign-out still reports the signed-out state.
  info = account_logout(*store, "https://127.0.0.1:9", emitted.sink());
  EXPECT_FALSE(info["signedIn"].get<bool>());
}

TEST_F(AccountFlows, TheSessionNeverReachesStandardError) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(login("a@example.test", "pw-a"));
  const std::string session = record().session;
  // save_account is called from inside with_saved, with the record that with_saved hands over.
  store->with_saved([&](Saved& saved) { save_account(*store, saved); });
  account_logout(*store, service.base(), emitted.sink());
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(errors.find(session), std::string::npos);
  // The session must not appear in any emitted payload either.
  for (const auto& [event, payload] : emitted.events()) EXPECT_EQ(payload.find(session), std::string::npos);
}

}  // namespace
}  // namespace vellora::account::testing
