/*
 * Seals the account record with AES-256-GCM and opens it again. seal_account_data prefixes the
 * magic and the key's id, then seal lays out header, random nonce, cipher text and tag in one
 * buffer, binding the fixed text plus the header as associated data. open_account_data reads the
 * id from that header, asks the KeySource for that key and opens the rest with the header bound
 * in. When that fails or there is no header, it tries each legacy key on the whole blob with no
 * header bound.
 */
#include "account/account_protection.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vellora::account {
namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Bound into every sealed record, so a blob sealed for another purpose under the same key is refused.
constexpr std::string_view kAssociatedData = "vask-desktop-account1";
static_assert(kAssociatedData.size() == 21);

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// The header of files sealed under a key with an id: the magic and the id, bound in with the text.
constexpr std::string_view kMagic = "VKA2";
constexpr std::size_t kKeyIdChars = 16;
// 4 magic bytes plus 16 id characters, so in a file with a header the nonce starts at byte 20.
constexpr std::size_t kHeaderBytes = kMagic.size() + kKeyIdChars;

bool is_key_id(std::string_view id) {
  // Only lower-case hex passes, so an id with upper-case digits is refused both when sealing and
  // when a header is read.
  return id.size() == kKeyIdChars &&
         id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The key id a sealed file names, if it has the header.
std::optional<std::string> named_key_id(std::string_view sealed) {
  if (sealed.size() < kHeaderBytes || sealed.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  const std::string_view id = sealed.substr(kMagic.size(), kKeyIdChars);
  if (!is_key_id(id)) return std::nullopt;
  return std::string(id);
}

Expected<std::string> seal(const SecretKey& key, std::string_view header, std::string_view plain) {
  const std::string associated = std::string(kAssociatedData) + std::string(header);
  // The size is header + 12 + plain + 16: with a 20-byte header and 100 bytes of plain text, 148
  // bytes, written in place with the nonce right after the header.
  std::string out(header.size() + kNonceBytes + plain.size() + kTagBytes, '\0');
  std::copy(header.begin(), header.end(), out.begin());
  unsigned char* nonce = bytes_of(out) + header.size();
  if (RAND_bytes(nonce, kNonceBytes) != 1) return fail("could not protect the data");
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  // The associated data goes in as an update with a null output before any plain text. The tag
  // lands right after the cipher text, at the offset the plain size gives, because GCM's cipher
  // text is as long as the plain text.
  bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(associated),
                              static_cast<int>(associated.size())) == 1 &&
            EVP_EncryptUpdate(context.get(), nonce + kNonceBytes, &length, bytes_of(plain),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(context.get(), nonce + kNonceBytes + length, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                nonce + kNonceBytes + plain.size()) == 1;
  if (!ok) return fail("could not protect the data");
  return out;
}

// `sealed` without its header; `header` is bound in as it was when sealing.
std::optional<std::string> open(const SecretKey& key, std::string_view header, std::string_view sealed) {
  // Anything shorter than nonce plus tag (28 bytes) cannot be a sealed record; with 128 bytes,
  // plain_size is 100 and the tag is the last 16.
  if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::string associated = std::string(kAssociatedData) + std::string(header);
  const std::size_t plain_size = sealed.size() - kNonceBytes - kTagBytes;
  std::string plain(plain_size, '\0');
  std::string tag(sealed.substr(kNonceBytes + plain_size));
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  // The expected tag is set before DecryptFinal_ex, the step that checks it; on a mismatch ok is
  // false and only nullopt is returned, never the decrypted bytes.
  bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(sealed)) == 1 &&
            EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(associated),
                              static_cast<int>(associated.size())) == 1 &&
            EVP_DecryptUpdate(context.get(), bytes_of(plain), &length, bytes_of(sealed) + kNonceBytes,
                              static_cast<int>(plain_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes_of(tag)) == 1 &&
            EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + length, &length) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace

Expected<std::string> seal_account_data(const NamedKey& key, std::string_view plain) {
  if (!is_key_id(key.id)) return fail("could not protect the data");
  return seal(key.key, std::string(kMagic) + key.id, plain);
}

Expected<OpenedData, OpenFailure> open_account_data(KeySource& keys, std::string_view sealed) {
  bool key_found = false;
  if (auto id = named_key_id(sealed)) {
    if (auto key = keys.find(*id)) {
      // Set as soon as the named key is had, before opening: if it then fails and no legacy key
      // opens the data either, the result is damaged rather than key_unavailable.
      key_found = true;
      if (auto plain = open(*key, sealed.substr(0, kHeaderBytes), sealed.substr(kHeaderBytes)))
        return OpenedData{std::move(*plain), NamedKey{*id, *key}};
    }
  }
  // Without a header (or, very unlikely, random bytes that look like one): the keys of earlier versions.
  for (const SecretKey& key : keys.legacy_keys()) {
    // Legacy keys get the whole blob with an empty header, since earlier files carry none; the
    // first that verifies wins, and no NamedKey is returned.
    if (auto plain = open(key, {}, sealed)) return OpenedData{std::move(*plain), std::nullopt};
  }
  return Unexpected<OpenFailure>{key_found ? OpenFailure::damaged : OpenFailure::key_unavailable};
}

}  // namespace vellora::account
