// The libsecret binding against a fake keyring (tests/fakes/secret_service.py) on a private session
// bus: entries stored and found by key id, the entries of earlier versions, and a locked keyring
// asked to unlock with its own prompt, whose answer (declined or accepted) decides what is found.
// ctest runs this binary under dbus-run-session; anywhere else it skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "account/account_file.hpp"
#include "account/account_protection.hpp"
#include "account_test_support.hpp"
#include "library/character_library.hpp"
#include "wait_until.hpp"

namespace vellora::account::testing {
namespace {

class FakeKeyring {
 public:
  explicit FakeKeyring(const Json& control) {
    set(control);
    const auto script = chat::testing::source_dir().parent_path() / "fakes" / "secret_service.py";
    server_ = std::make_unique<chat::testing::FakeServer>(
        std::vector<std::string>{"/usr/bin/python3", script.string(), control_path().string(), log_path().string()});
  }
  void set(const Json& control) { write_file(control_path(), control.dump()); }
  std::vector<std::string> prompts() const {
    std::vector<std::string> answers;
    for (const Json& entry : log("prompt")) answers.push_back(entry["answer"]);
    return answers;
  }
  std::size_t prompts_shown() const { return log("prompt-shown").size(); }

 private:
  std::vector<Json> log(const char* event) const {
    std::vector<Json> entries;
    std::error_code missing;
    if (!fs::exists(log_path(), missing)) return entries;
    std::istringstream lines(read_file(log_path()));
    for (std::string line; std::getline(lines, line);)
      if (Json entry = Json::parse(line); entry["event"] == event) entries.push_back(std::move(entry));
    return entries;
  }
  fs::path control_path() const { return folder_.path / "control.json"; }
  fs::path log_path() const { return folder_.path / "log.jsonl"; }
  TempFolder folder_;
  std::unique_ptr<chat::testing::FakeServer> server_;
};

bool has(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(SecretServiceBinding, FindsKeysByIdAndAsksALockedKeyringToUnlock) {
  if (!std::getenv("VELLORA_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs a session bus of its own";
  const std::string legacy(64, 'c');
  FakeKeyring keyring({{"answer", "accept"},
                       {"items", {{{"attributes", {{"xdg:schema", "app.vellora.desktop.AccountKey"},
                                                   {"application", "app.vellora.desktop"},
                                                   {"folder", "/where/the/folder/was"}}},
                                   {"secret", legacy}}}}});
  auto backend = make_libsecret_backend();

  // Stored and found by id; every entry of the application serves files of the earlier format.
  const std::string one(64, 'a');
  ASSERT_TRUE(backend->store("00000000000000aa", one));
  auto found = backend->lookup("00000000000000aa");
  EXPECT_TRUE(found.answered);
  EXPECT_EQ(found.secrets, std::vector<std::string>{one});
  EXPECT_TRUE(backend->lookup("00000000000000ff").secrets.empty());
  auto every = backend->lookup("");
  EXPECT_TRUE(has(every.secrets, legacy) && has(every.secrets, one));
  EXPECT_TRUE(keyring.prompts().empty());

  // Locked, the prompt declined: nothing found, and the lookup says so.
  keyring.set({{"answer", "dismiss"}, {"lockCount", 1}});
  found = backend->lookup("00000000000000aa");
  EXPECT_TRUE(found.answered);
  EXPECT_TRUE(found.locked);
  EXPECT_TRUE(found.secrets.empty());
  EXPECT_EQ(keyring.prompts(), std::vector<std::string>{"dismiss"});

  // The prompt accepted: the key is there.
  keyring.set({{"answer", "accept"}, {"lockCount", 1}});
  found = backend->lookup("00000000000000aa");
  EXPECT_FALSE(found.locked);
  EXPECT_EQ(found.secrets, std::vector<std::string>{one});
  EXPECT_EQ(keyring.prompts().size(), 2u);

  // A locked keyring is asked to unlock before a new key goes in.
  keyring.set({{"answer", "accept"}, {"lockCount", 2}});
  ASSERT_TRUE(backend->store("00000000000000bb", std::string(64, 'b')));
  EXPECT_EQ(keyring.prompts().size(), 3u);
  EXPECT_EQ(backend->lookup("00000000000000bb").secrets, std::vector<std::string>{std::string(64, 'b')});

  // Through the account file: a record sealed under a key in the keyring stays unopened (and kept)
  // while the unlock is declined, the user is asked once per start, and it opens once accepted.
  TempFolder folder;
  Saved record = record_with("a@example.test", "s");
  record.imported["my.a"] = {"A", "2d"};
  {
    auto keys = make_key_source(make_libsecret_backend(), folder.path);
    AccountFile file;
    ASSERT_TRUE(write_account_file(folder.path, *keys, file, record));
  }
  const auto asked_before = keyring.prompts().size();
  keyring.set({{"answer", "dismiss"}, {"lockCount", 3}});
  {
    auto keys = make_key_source(make_libsecret_backend(), folder.path);
    ::testing::internal::CaptureStderr();
    LoadedAccount loaded = load_account_files(folder.path, *keys);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded.file.unopened);
    EXPECT_EQ(loaded.record, Saved{});
    EXPECT_FALSE(keys->find("0123456789abcdef"));  // not asked again in this run
    EXPECT_EQ(keyring.prompts().size(), asked_before + 1);
  }
  keyring.set({{"answer", "accept"}, {"lockCount", 3}});
  auto keys = make_key_source(make_libsecret_backend(), folder.path);
  EXPECT_EQ(load_saved_account(folder.path, *keys), record);
}

// The first save makes the key, and a locked keyring shows its unlock prompt for as long as the user
// takes. Meanwhile the commands of the main thread answer from memory: they never wait for the prompt.
TEST(SecretServiceBinding, TheUnlockPromptKeepsNoCommandWaiting) {
  if (!std::getenv("VELLORA_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs a session bus of its own";
  FakeKeyring keyring({{"answer", "accept"}, {"lockCount", 1}, {"promptDelay", 10}});
  TempFolder folder;
  auto client = make_http_client({});
  ASSERT_TRUE(client);
  auto store = std::make_shared<AccountStore>(folder.path, *client, make_key_source(make_libsecret_backend(), folder.path),
                                              Saved{});
  Emitted emitted;
  auto import = [&](const char* id) {
    return library::import_character(*store, library::ImportRequest{true, "PK", id, id, std::nullopt}, emitted.sink()).has_value();
  };

  // Two imports on a worker thread, as the command runs: the first save asks for the key.
  std::thread worker([&] { EXPECT_TRUE(import("my.a") && import("my.b")); });
  ASSERT_TRUE(vellora::testing::wait_until([&] { return keyring.prompts_shown() > 0; }, std::chrono::seconds(60)));

  const auto began = std::chrono::steady_clock::now();
  const Json listed = library::list_characters(*store);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_TRUE(keyring.prompts().empty()) << "the list waited for the prompt";
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0]["id"], "my.a");
  worker.join();
  EXPECT_TRUE(library::remove_character(*store, "my.a", emitted.sink()));
  EXPECT_TRUE(keyring.prompts().empty()) << "the removal waited for the prompt";
  std::printf("list_characters answered in %.3f ms while the prompt waited\n",
              std::chrono::duration<double, std::milli>(took).count());

  // Once the prompt is answered, the key goes into the keyring and the record is saved with every
  // change made meanwhile.
  auto on_disk = [&] { return load_saved_account(folder.path, *make_key_source(make_libsecret_backend(), folder.path)); };
  Saved expected;
  expected.imported["my.b"] = {"my.b", "2d"};
  EXPECT_TRUE(vellora::testing::wait_until([&] { return on_disk() == expected; }, std::chrono::seconds(60)));
  EXPECT_EQ(keyring.prompts(), std::vector<std::string>{"accept"});
  for (const auto& entry : fs::directory_iterator(folder.path)) EXPECT_NE(entry.path().extension(), ".key");
}

}  // namespace
}  // namespace vellora::account::testing
