#include <openssl/rand.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "account/account_protection.hpp"
#include "common/atomic_file.hpp"
#include "common/token.hpp"

namespace vellora::account {
namespace {

// Keys travel as 64 lower-case hexadecimal digits, in the key file and in the Secret Service.
std::optional<SecretKey> key_from_text(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  SecretKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

std::optional<SecretKey> read_key_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return key_from_text(text.str());
}

class KeyringKeySource final : public KeySource {
 public:
  KeyringKeySource(std::unique_ptr<SecretBackend> secrets, std::filesystem::path key_file)
      : secrets_(std::move(secrets)), key_file_(std::move(key_file)) {}

  std::vector<SecretKey> reading_keys() override {
    std::lock_guard lock(mutex_);
    std::vector<SecretKey> keys;
    if (writing_) keys.push_back(*writing_);
    const SecretBackend::Lookup found = secrets_->lookup();
    if (found.secret)
      if (auto key = key_from_text(*found.secret); key && key != writing_) keys.push_back(*key);
    if (auto key = read_key_file(key_file_); key && key != writing_ && (keys.empty() || *key != keys.back()))
      keys.push_back(*key);
    return keys;
  }

  Expected<SecretKey> writing_key() override {
    std::lock_guard lock(mutex_);
    if (writing_) return *writing_;
    const SecretBackend::Lookup found = secrets_->lookup();
    std::optional<SecretKey> key = found.secret ? key_from_text(*found.secret) : std::nullopt;
    if (!key) key = read_key_file(key_file_);
    if (!key) {
      auto made = make_key(found.answered);
      if (!made) return fail(made.error());
      key = *made;
    }
    writing_ = key;
    return *key;
  }

 private:
  Expected<SecretKey> make_key(bool secret_service_answered) {
    SecretKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail("no random bytes");
    const std::string text = hex_lower(key);
    if (secret_service_answered && secrets_->store(text)) return key;
    if (auto written = write_file_atomic(key_file_, text, 0600); !written) return fail(written.error());
    return key;
  }

  std::mutex mutex_;
  std::unique_ptr<SecretBackend> secrets_;
  std::filesystem::path key_file_;
  std::optional<SecretKey> writing_;
};

}  // namespace

std::unique_ptr<KeySource> make_key_source(std::unique_ptr<SecretBackend> secrets, std::filesystem::path key_file) {
  return std::make_unique<KeyringKeySource>(std::move(secrets), std::move(key_file));
}

std::unique_ptr<KeySource> default_key_source(const std::filesystem::path& data_folder) {
  return make_key_source(make_libsecret_backend(data_folder), data_folder / "account.key");
}

}  // namespace vellora::account
