#include "account/account_protection.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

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

Expected<std::string> seal(const SecretKey& key, std::string_view plain) {
  std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
  unsigned char* nonce = bytes_of(out);
  if (RAND_bytes(nonce, kNonceBytes) != 1) return fail("could not protect the data");
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(kAssociatedData),
                              static_cast<int>(kAssociatedData.size())) == 1 &&
            EVP_EncryptUpdate(context.get(), nonce + kNonceBytes, &length, bytes_of(plain),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(context.get(), nonce + kNonceBytes + length, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                nonce + kNonceBytes + plain.size()) == 1;
  if (!ok) return fail("could not protect the data");
  return out;
}

Expected<std::string> open(const SecretKey& key, std::string_view sealed) {
  if (sealed.size() < kNonceBytes + kTagBytes) return fail("could not read the protected data");
  const std::size_t plain_size = sealed.size() - kNonceBytes - kTagBytes;
  std::string plain(plain_size, '\0');
  std::string tag(sealed.substr(kNonceBytes + plain_size));
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(sealed)) == 1 &&
            EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(kAssociatedData),
                              static_cast<int>(kAssociatedData.size())) == 1 &&
            EVP_DecryptUpdate(context.get(), bytes_of(plain), &length, bytes_of(sealed) + kNonceBytes,
                              static_cast<int>(plain_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes_of(tag)) == 1 &&
            EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + length, &length) == 1;
  if (!ok) return fail("could not read the protected data");
  return plain;
}

}  // namespace

Expected<std::string> protect_account_data(KeySource& keys, std::string_view bytes, bool protect) {
  if (protect) {
    auto key = keys.writing_key();
    if (!key) return fail("could not protect the data");
    return seal(*key, bytes);
  }
  for (const SecretKey& key : keys.reading_keys()) {
    if (auto plain = open(key, bytes)) return plain;
  }
  return fail("could not read the protected data");
}

}  // namespace vellora::account
