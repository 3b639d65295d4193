#pragma once
// Secret tokens from the system's cryptographically secure random generator.
#include <span>
#include <string>

namespace vellora {

// `bytes` as lower-case hexadecimal digits, two per byte.
std::string hex_lower(std::span<const unsigned char> bytes);

// A new MCP token: 32 random bytes (OpenSSL RAND_bytes) as 64 lower-case hexadecimal digits.
// A failing random generator ends the process: no token may come from anything weaker.
std::string make_token_hex();

}  // namespace vellora
