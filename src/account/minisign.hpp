#pragma once
// The updater's public key in the minisign format: the public-key file travels as the Base64 text of
// the whole file.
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

// Standard Base64 with padding; nullopt for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vellora::account
