#include "account/account_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account_test_support.hpp"

namespace vellora::account::testing {
namespace {

mode_t mode_of(const fs::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

Saved sample() {
  Saved saved;
  saved.email = "a@example.test";
  saved.session = "secret-session-token";
  saved.models["fox"] = {"Fox", "1", "vask.fox", "2d"};
  saved.imported["my.cat"] = {"Cat", "3d"};
  return saved;
}

// A Secret Service that may be switched off, holding at most one secret.
class FakeSecrets : public SecretBackend {
 public:
  struct State {
    bool answers = true;
    bool refuses_to_store = false;
    std::optional<std::string> secret;
    int stores = 0;
  };
  explicit FakeSecrets(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Lookup lookup() override { return state_->answers ? Lookup{true, state_->secret} : Lookup{}; }
  bool store(const std::string& secret) override {
    if (!state_->answers || state_->refuses_to_store) return false;
    state_->secret = secret;
    ++state_->stores;
    return true;
  }

 private:
  std::shared_ptr<State> state_;
};

TEST(AccountFile, RoundTripIsSealedOwnerOnlyAndTamperProof) {
  TempFolder folder;
  auto store = make_store(folder.path, {}, sample());
  store->with_saved([&](const Saved& saved) { save_account(*store, saved); });

  const fs::path file = folder.path / "account.bin";
  EXPECT_EQ(mode_of(file), 0600u);
  const std::string sealed = read_file(file);
  EXPECT_EQ(sealed.find("secret-session-token"), std::string::npos);
  EXPECT_EQ(sealed.find("a@example.test"), std::string::npos);
  EXPECT_EQ(saved_on_disk(folder.path), sample());

  // Missing, one flipped byte, cut short, sealed under another key, plain JSON: all start empty,
  // and the file is left as it was.
  std::string flipped = sealed;
  flipped[flipped.size() / 2] ^= 1;
  for (const std::string& content : {flipped, sealed.substr(0, 20), account_record_json(sample()), std::string()}) {
    write_file(file, content);
    EXPECT_EQ(saved_on_disk(folder.path), Saved{});
    EXPECT_EQ(read_file(file), content);
  }
  write_file(file, sealed);
  FixedKeySource other(9);
  EXPECT_EQ(load_saved_account(folder.path, other), Saved{});
  fs::remove(file);
  EXPECT_EQ(saved_on_disk(folder.path), Saved{});
}

TEST(AccountFile, ASaveThatFailsIsReportedWithoutTheSessionAndKeepsTheRecord) {
  TempFolder folder;
  write_file(folder.path / "blocked", "a file where the data folder should be");
  auto store = make_store(folder.path / "blocked", {}, sample());
  ::testing::internal::CaptureStderr();
  store->with_saved([&](Saved& saved) {
    saved.email = "b@example.test";
    save_account(*store, saved);
  });
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.rfind("vask: could not save the account: ", 0), 0u) << errors;
  EXPECT_EQ(errors.find("secret-session-token"), std::string::npos);
  EXPECT_EQ(store->with_saved([](const Saved& saved) { return saved.email; }), "b@example.test");
}

TEST(KeySources, SecretServiceFirstOwnerOnlyFileWithoutIt) {
  Saved record = sample();
  auto seal = [&](KeySource& keys) { return protect_account_data(keys, account_record_json(record), true); };
  auto opens = [&](KeySource& keys, const std::string& sealed) {
    auto plain = protect_account_data(keys, sealed, false);
    return plain && *plain == account_record_json(record);
  };

  // A Secret Service that answers keeps the key; no file is written.
  {
    TempFolder folder;
    auto state = std::make_shared<FakeSecrets::State>();
    auto keys = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    auto sealed = seal(*keys);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(state->stores, 1);
    EXPECT_EQ(state->secret->size(), 64u);
    EXPECT_FALSE(fs::exists(folder.path / "account.key"));
    auto again = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    EXPECT_TRUE(opens(*again, *sealed));
  }
  // Without a Secret Service (or when it refuses to store) the key goes to an owner-only file; when
  // the Secret Service comes back without a key, the file's key keeps the record readable and stays
  // the key in use.
  for (bool answers_but_refuses : {false, true}) {
    TempFolder folder;
    auto state = std::make_shared<FakeSecrets::State>();
    state->answers = answers_but_refuses;
    state->refuses_to_store = answers_but_refuses;
    auto keys = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    auto sealed = seal(*keys);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(mode_of(folder.path / "account.key"), 0600u);
    state->answers = true;
    state->refuses_to_store = false;
    auto later = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    EXPECT_TRUE(opens(*later, *sealed));
    ASSERT_TRUE(seal(*later));
    EXPECT_EQ(state->stores, 0);
  }
  // A record sealed under the file's key stays readable after the Secret Service has been given a
  // key of its own: every known key is tried.
  {
    TempFolder folder;
    auto state = std::make_shared<FakeSecrets::State>();
    state->answers = false;
    auto offline = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    auto sealed = seal(*offline);
    state->answers = true;
    state->secret = std::string(64, 'a');
    auto online = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    EXPECT_TRUE(opens(*online, *sealed));
    auto resealed = seal(*online);
    fs::remove(folder.path / "account.key");
    auto fresh = make_key_source(std::make_unique<FakeSecrets>(state), folder.path / "account.key");
    EXPECT_TRUE(opens(*fresh, *resealed));
  }
}

TEST(KeySources, TheRealSecretServiceBindingAnswersNothingWhereNoneRuns) {
  // The test session has no Secret Service: the binding must say so rather than hang or fail.
  TempFolder folder;
  auto backend = make_libsecret_backend(folder.path);
  auto found = backend->lookup();
  if (found.answered) GTEST_SKIP() << "a Secret Service runs in this session";
  EXPECT_FALSE(found.secret);
  EXPECT_FALSE(backend->store(std::string(64, 'b')));
}

}  // namespace
}  // namespace vellora::account::testing
