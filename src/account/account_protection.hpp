#pragma once
// Protection of "account.bin": AES-256-GCM under a key that the desktop's Secret Service keeps, or,
// where no Secret Service answers, a key file that only the owner may read. A file sealed under
// another key (another user, another computer, a lost key) cannot be opened.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace vellora::account {

using SecretKey = std::array<unsigned char, 32>;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The keys that may open a file written earlier, the one in use first; empty when none exists.
  virtual std::vector<SecretKey> reading_keys() = 0;
  // The key new files are sealed with; made and kept on first use.
  virtual Expected<SecretKey> writing_key() = 0;
};

// Protects (seals) or unprotects (opens) `bytes`. The sealed form is a 12-byte nonce, the cipher
// text and the 16-byte tag; a fixed 21-byte text is bound in as associated data.
// Errors: "could not protect the data", "could not read the protected data".
Expected<std::string> protect_account_data(KeySource& keys, std::string_view bytes, bool protect);

// The desktop's Secret Service, as far as the key needs it.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  struct Lookup {
    bool answered = false;              // false: no Secret Service answered
    std::optional<std::string> secret;  // the stored text, when there is one
  };
  virtual Lookup lookup() = 0;
  virtual bool store(const std::string& secret) = 0;
};

// The Secret Service through libsecret (opened at run time), the key stored under the application's
// identifier and the data folder. Never null: without libsecret it answers nothing.
std::unique_ptr<SecretBackend> make_libsecret_backend(const std::filesystem::path& data_folder);

// Keys from the Secret Service where it answers, else from `key_file` (written owner-only). A key
// file that exists is used whenever the Secret Service holds no key, so a file sealed without the
// Secret Service stays readable when it comes back. The writing key is remembered once found.
std::unique_ptr<KeySource> make_key_source(std::unique_ptr<SecretBackend> secrets, std::filesystem::path key_file);

// The application's key source for a data folder: libsecret, falling back to "account.key" in it.
std::unique_ptr<KeySource> default_key_source(const std::filesystem::path& data_folder);

}  // namespace vellora::account
