#include "core/startup_files.hpp"

#include "common/atomic_file.hpp"
#include "common/bounded_json.hpp"
#include "common/read_file.hpp"
#include "common/token.hpp"
#include "core/settings_limits.hpp"

namespace vellora::core {
namespace {

// Reads at most `limit` bytes.
bool read_prefix(const std::filesystem::path& path, std::size_t limit, std::string& out) {
  auto read = read_file_at_most(path, limit);
  if (!read) return false;
  out = std::move(*read);
  return true;
}

// Decodes one UTF-8 sequence at `at`; returns its length, or 0 when it is malformed.
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, minimum = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, minimum = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

nlohmann::ordered_json load_settings(const std::filesystem::path& config_file) {
  std::string text;
  if (!read_prefix(config_file, SETTINGS_MAX_BYTES + 1, text)) return nlohmann::ordered_json::object();
  if (text.size() > SETTINGS_MAX_BYTES) return nlohmann::ordered_json::object();
  auto parsed = parse_bounded_json(text);  // nested too deeply counts as unusable
  if (!parsed || !parsed->is_object()) return nlohmann::ordered_json::object();
  return std::move(*parsed);
}

bool trim_utf8_whitespace(std::string_view text, std::string_view& trimmed) {
  std::size_t first = text.size(), end = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = decode_utf8(text, at, code);
    if (length == 0) return false;
    if (!is_unicode_whitespace(code)) {
      if (first == text.size()) first = at;
      end = at + length;
    }
    at += length;
  }
  trimmed = first == text.size() ? std::string_view() : text.substr(first, end - first);
  return true;
}

bool is_valid_token(std::string_view token) {
  if (token.size() != 64) return false;
  for (char c : token) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string load_mcp_token(const std::filesystem::path& token_file) {
  // A token with any sensible white space fits many times over; a longer file is not a token file.
  constexpr std::size_t TOKEN_FILE_MAX_BYTES = 4096;
  std::string text;
  std::string_view trimmed;
  if (read_prefix(token_file, TOKEN_FILE_MAX_BYTES + 1, text) && text.size() <= TOKEN_FILE_MAX_BYTES &&
      trim_utf8_whitespace(text, trimmed) && is_valid_token(trimmed))
    return std::string(trimmed);
  std::string token = make_token_hex();
  write_file_atomic(token_file, token, 0600);  // a failure leaves this run with an unsaved token
  return token;
}

}  // namespace vellora::core
