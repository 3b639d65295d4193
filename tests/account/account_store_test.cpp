#include "account/account_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/account_file.hpp"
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

// "account.bin" as the version before key ids wrote it: key 0x42 repeated, no header; the record
// {"email":"old@example.test","session":"s1","models":{},"imported":{"my.a":{"name":"A","kind":"2d"}}}.
std::string earlier_version_file() {
  const std::string hex =
      "2a13f4a8d1cfb970456631ee87a9a4fd45522faea9a9f9c485f8ee1ff3e3f4140bbe582875a8addaa095ea0eae30f3ec8f70dfce1bb9b4"
      "cf81954545af9d706e5e6199b021c4f9f2e258c77aa32f83a75063f8e070555a0808a922c46ab83c91b9b7a1b7a4941487af8a5ca97d88"
      "d0310281cfc69f385422f14ee8ba78a571cc";
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(KeySources, TheSecretServiceKeepsKeysByIdAndAKeyFileStandsInWithoutIt) {
  const std::string plain = account_record_json(sample());
  auto opens = [&](KeySource& keys, const std::string& sealed) {
    auto opened = open_account_data(keys, sealed);
    return opened && opened->plain == plain;
  };
  // A Secret Service that answers keeps the key under its id; no file is written; the id in the
  // sealed file finds it again, wherever the folder is now.
  {
    TempFolder folder;
    auto state = std::make_shared<FakeSecrets::State>();
    auto keys = make_key_source(std::make_unique<FakeSecrets>(state), folder.path);
    auto key = keys->make();
    ASSERT_TRUE(key);
    auto sealed = seal_account_data(*key, plain);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->substr(0, 4), "VKA2");
    EXPECT_EQ(sealed->substr(4, 16), key->id);
    EXPECT_EQ(state->entries.at(key->id).size(), 64u);
    EXPECT_TRUE(fs::is_empty(folder.path));
    TempFolder elsewhere;
    auto moved = make_key_source(std::make_unique<FakeSecrets>(state), elsewhere.path);
    EXPECT_TRUE(opens(*moved, *sealed));
  }
  // Without a Secret Service (or when it refuses to store) the key goes to an owner-only file named
  // by its id, found again when the Secret Service is back without it.
  for (bool answers_but_refuses : {false, true}) {
    TempFolder folder;
    auto state = std::make_shared<FakeSecrets::State>();
    state->answers = answers_but_refuses;
    state->refuses_to_store = answers_but_refuses;
    auto key = make_key_source(std::make_unique<FakeSecrets>(state), folder.path)->make();
    ASSERT_TRUE(key);
    EXPECT_EQ(mode_of(key_file_path(folder.path, key->id)), 0600u);
    state->answers = true;
    state->refuses_to_store = false;
    auto later = make_key_source(std::make_unique<FakeSecrets>(state), folder.path);
    EXPECT_TRUE(opens(*later, *seal_account_data(*key, plain)));
  }
  // A keyring that stays locked when asked gives no key and is not asked again in that run; the
  // next key goes to a file.
  {
    TempFolder folder;
    auto state = std::make_shared<FakeSecrets::State>();
    auto key = make_key_source(std::make_unique<FakeSecrets>(state), folder.path)->make();
    const std::string sealed = *seal_account_data(*key, plain);
    state->locked = true;
    auto keys = make_key_source(std::make_unique<FakeSecrets>(state), folder.path);
    auto opened = open_account_data(*keys, sealed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), OpenFailure::key_unavailable);
    const int asked = state->lookups;
    EXPECT_FALSE(keys->find(key->id + "x"));
    EXPECT_TRUE(keys->legacy_keys().empty());
    EXPECT_EQ(state->lookups, asked);
    auto next = keys->make();
    ASSERT_TRUE(next);
    EXPECT_TRUE(fs::exists(key_file_path(folder.path, next->id)));
    state->locked = false;
    EXPECT_TRUE(opens(*make_key_source(std::make_unique<FakeSecrets>(state), folder.path), sealed));
  }
}

TEST(KeySources, FilesOfTheVersionBeforeKeyIdsStillOpen) {
  std::string key;
  for (int i = 0; i < 32; ++i) key += "42";
  auto state = std::make_shared<FakeSecrets::State>();
  // Its key in "account.key" beside it, or in the Secret Service under whatever folder it had.
  for (bool in_keyring : {false, true}) {
    TempFolder folder;
    write_file(folder.path / "account.bin", earlier_version_file());
    state->answers = in_keyring;
    if (in_keyring)
      state->entries[""] = key;
    else
      write_file(folder.path / "account.key", key);
    auto keys = make_key_source(std::make_unique<FakeSecrets>(state), folder.path);
    LoadedAccount loaded = load_account_files(folder.path, *keys);
    EXPECT_FALSE(loaded.file.unopened);
    EXPECT_EQ(loaded.record.email, "old@example.test");
    EXPECT_EQ(loaded.record.imported.count("my.a"), 1u);
    // The next save seals under a key with an id; the record reads back the same.
    ASSERT_TRUE(write_account_file(folder.path, *keys, loaded.file, loaded.record));
    EXPECT_EQ(read_file(folder.path / "account.bin").substr(0, 4), "VKA2");
    auto fresh = make_key_source(std::make_unique<FakeSecrets>(state), folder.path);
    EXPECT_EQ(load_saved_account(folder.path, *fresh), loaded.record);
    state->entries.clear();
  }
}

TEST(AccountFile, AnEarlierRecordIsMergedWithoutUndoingWhatHappenedSince) {
  Saved earlier = record_with("a@example.test", "old-session");
  earlier.models["fox"] = {"Fox", "1", "vask.fox", "2d"};
  earlier.models["owl"] = {"Owl", "1", "vask.owl", "2d"};
  earlier.imported["my.a"] = {"A", "2d"};
  earlier.imported["my.b"] = {"B old", "2d"};
  struct Case {
    const char* what;
    Saved current;
    std::string email, session;
    std::vector<std::string> models, imported;
  };
  Saved same = record_with("a@example.test", "new-session");
  same.models["fox"] = {"Fox", "2", "vask.fox", "2d"};
  Saved other = record_with("b@example.test", "b-session");
  other.models["cat"] = {"Cat", "1", "vask.cat", "2d"};
  Saved signed_out_here = record_with("a@example.test", "");
  Saved imported_since;
  imported_since.imported["my.b"] = {"B new", "3d"};
  imported_since.imported["my.c"] = {"C", "2d"};
  const Case cases[] = {
      {"nothing happened since", Saved{}, "a@example.test", "old-session", {"fox", "owl"}, {"my.a", "my.b"}},
      {"imports since", imported_since, "a@example.test", "old-session", {"fox", "owl"}, {"my.a", "my.b", "my.c"}},
      {"signed in again", same, "a@example.test", "new-session", {"fox", "owl"}, {"my.a", "my.b"}},
      {"signed out since", signed_out_here, "a@example.test", "", {"fox", "owl"}, {"my.a", "my.b"}},
      {"another account", other, "b@example.test", "b-session", {"cat"}, {"my.a", "my.b"}},
  };
  for (const auto& c : cases) {
    Saved merged = c.current;
    merge_earlier_record(merged, earlier);
    EXPECT_EQ(merged.email, c.email) << c.what;
    EXPECT_EQ(merged.session, c.session) << c.what;
    std::vector<std::string> models, imported;
    for (const auto& entry : merged.models) models.push_back(entry.first);
    for (const auto& entry : merged.imported) imported.push_back(entry.first);
    EXPECT_EQ(models, c.models) << c.what;
    EXPECT_EQ(imported, c.imported) << c.what;
    for (const auto& [id, model] : c.current.models) EXPECT_EQ(merged.models.at(id), model) << c.what;  // current wins
    for (const auto& [id, character] : c.current.imported) EXPECT_EQ(merged.imported.at(id), character) << c.what;
  }
}

TEST(KeySources, TheRealSecretServiceBindingAnswersNothingWhereNoneRuns) {
  // The test session has no Secret Service: the binding must say so rather than hang or fail.
  auto backend = make_libsecret_backend();
  auto found = backend->lookup("");
  if (found.answered) GTEST_SKIP() << "a Secret Service runs in this session";
  EXPECT_TRUE(found.secrets.empty());
  EXPECT_FALSE(backend->store("0123456789abcdef", std::string(64, 'b')));
}

}  // namespace
}  // namespace vellora::account::testing
