/*
 * Decodes standard Base64 and reads a minisign public key from the Base64 text of its file. The
 * outer text is decoded, its second line is decoded again, and the resulting 42 bytes are split
 * into the "Ed" tag, an 8-byte key id and a 32-byte key.
 */
#include "account/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace vellora::account {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no empty line, and a CR before each newline is dropped.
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
      // '=' is accepted only in the third or fourth place of the last group. Any other character
      // after it, or an '=' anywhere else, fails the decode.
      if (c == '=' && last && j >= 2) {
        quad[j] = 0;
        ++padding;
        continue;
      }
      if (padding > 0 || (quad[j] = value(c)) < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits: {1, 2, 3, 4} gives 270532, which splits into the bytes 4, 32
    // and 196. One '=' keeps the first two bytes, and two keep only the first.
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

}  // namespace vellora::account
