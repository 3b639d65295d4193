#include "account/minisign.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::account {
namespace {

constexpr const char* kUnreadable = "the signature cannot be read";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

bool ed25519_holds(const std::array<unsigned char, 32>& key, std::string_view signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return pkey && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  std::string digest(64, '\0');
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_blake2b512(),
                 nullptr) != 1 ||
      length != 64)
    return std::nullopt;
  return digest;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int quad[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      if (c == '=' && last && j >= 2) {
        quad[j] = 0;
        ++padding;
        continue;
      }
      if (padding > 0 || (quad[j] = value(c)) < 0) return std::nullopt;
    }
    const unsigned triple = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
    out.push_back(static_cast<char>(triple >> 16));
    if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xff));
    if (padding < 1) out.push_back(static_cast<char>(triple & 0xff));
  }
  return out;
}

Expected<MinisignPublicKey> parse_minisign_public_key(std::string_view file_base64) {
  auto file = base64_decode(file_base64);
  if (!file) return fail("the public key cannot be read");
  auto lines = lines_of(*file);
  if (lines.size() < 2 || lines[0].rfind("untrusted comment:", 0) != 0) return fail("the public key cannot be read");
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return fail("the public key cannot be read");
  MinisignPublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

Expected<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_base64, std::string_view data) {
  auto file = base64_decode(signature_base64);
  if (!file) return fail(kUnreadable);
  auto lines = lines_of(*file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].substr(0, kTrusted.size()) != kTrusted)
    return fail(kUnreadable);
  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return fail(kUnreadable);
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(kUnreadable);
  if (std::memcmp(key.key_id.data(), signature->data() + 2, key.key_id.size()) != 0)
    return fail("the signature was made with another key");

  const std::string_view signed_bytes = std::string_view(*signature).substr(10);
  std::optional<std::string> digest;
  if (algorithm == "ED" && !(digest = blake2b512(data))) return fail(kUnreadable);
  const std::string trusted = std::string(signed_bytes) + std::string(lines[2].substr(kTrusted.size()));
  if (!ed25519_holds(key.key, signed_bytes, digest ? std::string_view(*digest) : data) ||
      !ed25519_holds(key.key, *global, trusted))
    return fail("the signature does not match");
  return {};
}

}  // namespace vellora::account
