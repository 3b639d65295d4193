#pragma once
// Protection of "account.bin": AES-256-GCM under a key that the desktop's Secret Service keeps, or,
// where no Secret Service takes it, a key file that only the owner may read. Every key has a random
// id, and a sealed file names the id of its key, so the key is found again after the data folder has
// moved. Files sealed before keys had ids are opened with the keys of that time (Secret Service entry
// bound to the folder's path, "account.key"). A file sealed under a key that cannot be had (another
// user, another computer, a locked keyring, a lost key) cannot be opened.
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

struct NamedKey {
  std::string id;  // 16 lower-case hexadecimal digits
  SecretKey key{};

  bool operator==(const NamedKey&) const = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The key of that id, when it can be had now (a locked keyring is asked to unlock).
  virtual std::optional<SecretKey> find(const std::string& id) = 0;
  // The keys that may open a file sealed before keys had ids.
  virtual std::vector<SecretKey> legacy_keys() = 0;
  // A new key, kept where find() will find it again.
  virtual Expected<NamedKey> make() = 0;
};

// Seals `plain` under `key`: "VKA2", the key's id, a 12-byte nonce, the cipher text and the 16-byte
// tag; a fixed 21-byte text and the header are bound in as associated data.
// Error: "could not protect the data".
Expected<std::string> seal_account_data(const NamedKey& key, std::string_view plain);

struct OpenedData {
  std::string plain;
  std::optional<NamedKey> key;  // the key that opened it; none for a file sealed before keys had ids
};

enum class OpenFailure {
  key_unavailable,  // no key that could open it can be had now
  damaged,          // its key is here, but the content does not verify
};

// Opens what seal_account_data (or an earlier version, without header) wrote.
Expected<OpenedData, OpenFailure> open_account_data(KeySource& keys, std::string_view sealed);

// The desktop's Secret Service, as far as the keys need it.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  struct Lookup {
    bool answered = false;             // false: no Secret Service answered
    bool locked = false;               // an entry exists, but its keyring stayed locked
    std::vector<std::string> secrets;  // the stored texts found
  };
  // The secret stored under a key id; for the empty id, every secret of the application, among them
  // those earlier versions stored under a data folder's path. A locked keyring is asked to unlock
  // (the keyring shows its own prompt).
  virtual Lookup lookup(const std::string& id) = 0;
  // Stores the secret under the key id in the default keyring, asking it to unlock first.
  virtual bool store(const std::string& id, const std::string& secret) = 0;
};

// The Secret Service through libsecret (opened at run time). Never null: without libsecret it
// answers nothing.
std::unique_ptr<SecretBackend> make_libsecret_backend();

// Keys from the Secret Service where it answers, else from key files in `folder`:
// "account-<id>.key" for keys with ids, "account.key" for the key of earlier versions (both
// owner-only, 64 hexadecimal digits). A keyring that stayed locked once is not asked again.
std::unique_ptr<KeySource> make_key_source(std::unique_ptr<SecretBackend> secrets, std::filesystem::path folder);

// The application's key source for a data folder: libsecret, with key files in the folder.
std::unique_ptr<KeySource> default_key_source(const std::filesystem::path& data_folder);

// The file that keeps a key of that id where no Secret Service takes it.
std::filesystem::path key_file_path(const std::filesystem::path& folder, std::string_view id);

}  // namespace vellora::account
