/*
 * Finds, lists and makes the account's secret keys, trying the Secret Service first and a key file
 * in the data folder second. Keys that are found or made are cached per id for the rest of the
 * run. One mutex serializes every call, so the keyring is asked from one thread at a time. Once
 * the keyring fails to answer, or stays locked, every later call skips it.
 */
#include <openssl/rand.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "account/account_protection.hpp"
#include "common/atomic_file.hpp"
#include "common/read_file.hpp"
#include "common/token.hpp"

namespace vellora::account {
namespace {

// Keys travel as 64 lower-case hexadecimal digits, in the key files and in the Secret Service.
std::optional<SecretKey> key_from_text(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  SecretKey key{};
  // Two digits make one byte, high digit first: "a7" gives 10 * 16 + 7 = 167. Upper-case digits
  // are refused.
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

std::optional<SecretKey> read_key_file(const std::filesystem::path& path) {
  // One byte more than a key: a longer file is no key file of ours.
  auto text = read_file_at_most(path, 65, Links::refuse);
  if (!text) return std::nullopt;
  return key_from_text(*text);
}

class KeyringKeySource final : public KeySource {
 public:
  KeyringKeySource(std::unique_ptr<SecretBackend> secrets, std::filesystem::path folder)
      : secrets_(std::move(secrets)), folder_(std::move(folder)) {}

  std::optional<SecretKey> find(const std::string& id) override {
    std::lock_guard lock(mutex_);
    // Only keys that were found are cached, so a missing id is looked up again on every call.
    if (auto known = found_.find(id); known != found_.end()) return known->second;
    std::optional<SecretKey> key;
    // A keyring key wins over a key file; when the keyring returns several entries, the first one
    // is used.
    if (auto stored = from_keyring(id); !stored.empty()) key = stored.front();
    if (!key) key = read_key_file(key_file_path(folder_, id));
    if (key) found_[id] = *key;
    return key;
  }

  std::vector<SecretKey> legacy_keys() override {
    std::lock_guard lock(mutex_);
    // An empty id asks the keyring for every entry of the application. account.key is added only
    // when none of those already holds the same key.
    std::vector<SecretKey> keys = from_keyring({});
    if (auto key = read_key_file(folder_ / "account.key"); key && std::find(keys.begin(), keys.end(), *key) == keys.end())
      keys.push_back(*key);
    return keys;
  }

  Expected<NamedKey> make() override {
    std::lock_guard lock(mutex_);
    NamedKey made;
    if (RAND_bytes(made.key.data(), static_cast<int>(made.key.size())) != 1) return fail("no random bytes");
    // The id is the first 16 hex characters of a fresh token. The key goes to the keyring when it
    // is usable and accepts the key; otherwise it goes to a key file written atomically with mode
    // 0600.
    made.id = make_token_hex().substr(0, 16);
    const std::string text = hex_lower(made.key);
    if (keyring_usable_ && secrets_->store(made.id, text)) {
      found_[made.id] = made.key;
      return made;
    }
    if (auto written = write_file_atomic(key_file_path(folder_, made.id), text, 0600); !written)
      return fail(written.error());
    found_[made.id] = made.key;
    return made;
  }

 private:
  // A keyring that did not answer, or stayed locked when asked, is not asked again in this run:
  // the user is not prompted once per file.
  std::vector<SecretKey> from_keyring(const std::string& id) {
    std::vector<SecretKey> keys;
    if (!keyring_usable_) return keys;
    const SecretBackend::Lookup found = secrets_->lookup(id);
    // Secrets that did come back in this same answer are still used.
    if (!found.answered || found.locked) keyring_usable_ = false;
    for (const std::string& secret : found.secrets)
      if (auto key = key_from_text(secret)) keys.push_back(*key);
    return keys;
  }

  std::mutex mutex_;
  std::unique_ptr<SecretBackend> secrets_;
  std::filesystem::path folder_;
  bool keyring_usable_ = true;
  std::map<std::string, SecretKey> found_;
};

}  // namespace

std::filesystem::path key_file_path(const std::filesystem::path& folder, std::string_view id) {
  return folder / ("account-" + std::string(id) + ".key");
}

std::unique_ptr<KeySource> make_key_source(std::unique_ptr<SecretBackend> secrets, std::filesystem::path folder) {
  return std::make_unique<KeyringKeySource>(std::move(secrets), std::move(folder));
}

std::unique_ptr<KeySource> default_key_source(const std::filesystem::path& data_folder) {
  return make_key_source(make_libsecret_backend(), data_folder);
}

}  // namespace vellora::account
