#pragma once
// Ed25519 signatures in the minisign format, checked with OpenSSL: the public-key file and the
// signature file each travel as the Base64 text of the whole file.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace vellora::account {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The Base64 text of a public-key file: an "untrusted comment:" line, then the Base64 text of "Ed",
// the key id and the Ed25519 key.
Expected<MinisignPublicKey> parse_minisign_public_key(std::string_view file_base64);

// The Base64 text of a signature file: an "untrusted comment:" line, the signature line ("Ed" over the
// data itself, or "ED" over its BLAKE2b-512 digest), a "trusted comment:" line and the global
// signature over the signature and that comment. Both signatures must hold, under that key id.
// Errors: "the signature cannot be read", "the signature was made with another key", "the signature
// does not match".
Expected<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_base64, std::string_view data);

// Standard Base64 with padding; nullopt for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vellora::account
