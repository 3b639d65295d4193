/*
 * Reads the two files the core needs at start. load_settings bounds the read of "config.json", and
 * turns any read, size, parse or shape failure into empty settings plus a reason kept for the
 * later move aside. load_mcp_token keeps the saved token only when the file, once trimmed of
 * Unicode white space, holds exactly 64 hex digits; otherwise it makes a new one and saves it
 * owner-only.
 */
#include "core/startup_files.hpp"

#include <cstdio>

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
  // The lead byte sets the length and its payload bits; for example 0xC3 gives length 2 with code
  // 0x03 so far.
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
  // A sequence cut off by the end of the text counts as malformed.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  // Rejects overlong forms and surrogates: "C0 80" decodes to 0, below the minimum 0x80, so it
  // gives 0.
  if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

LoadedSettings load_settings(const std::filesystem::path& config_file) {
  LoadedSettings loaded;
  // One byte over the limit is asked for, so a file that is too large is seen as such rather than
  // cut short.
  auto read = read_file_at_most(config_file, SETTINGS_MAX_BYTES + 1);
  if (!read) {
    std::error_code error;
    // An absent file is no fault: empty settings and no message. A dangling link still counts as
    // present, so it is reported as unusable.
    if (!std::filesystem::exists(std::filesystem::symlink_status(config_file, error))) return loaded;
    loaded.unusable = read.error();
  } else if (read->size() > SETTINGS_MAX_BYTES) {
    loaded.unusable = "it is larger than " + std::to_string(SETTINGS_MAX_BYTES) + " bytes";
  } else if (auto parsed = parse_bounded_json(*read); !parsed) {
    loaded.unusable = parsed.error() == JsonRefusal::too_deep ? json_too_deep_text() : "it is not valid JSON";
  } else if (!parsed->is_object()) {
    loaded.unusable = "it holds no JSON object";
  } else {
    loaded.values = std::move(*parsed);
    return loaded;
  }
  std::fprintf(stderr,
               "vask: %s could not be used (%s): the settings start empty, and the file is moved aside "
               "before they are next saved\n",
               config_file.c_str(), loaded.unusable.c_str());
  return loaded;
}

bool trim_utf8_whitespace(std::string_view text, std::string_view& trimmed) {
  // `first` at text.size() marks that nothing but white space has been seen yet; `end` is one past
  // the last other character.
  std::size_t first = text.size(), end = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = decode_utf8(text, at, code);
    // Malformed UTF-8 fails the whole trim, so the token file is then replaced.
    if (length == 0) return false;
    if (!is_unicode_whitespace(code)) {
      if (first == text.size()) first = at;
      end = at + length;
    }
    at += length;
  }
  // For example, "  ab\n" gives first 2 and end 4, so "ab"; empty or all-white text gives an empty
  // view.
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
  // A file over 4096 bytes is read as 4097 bytes and refused.
  if (read_prefix(token_file, TOKEN_FILE_MAX_BYTES + 1, text) && text.size() <= TOKEN_FILE_MAX_BYTES &&
      trim_utf8_whitespace(text, trimmed) && is_valid_token(trimmed))
    return std::string(trimmed);
  std::string token = make_token_hex();
  write_file_atomic(token_file, token, 0600);  // a failure leaves this run with an unsaved token
  return token;
}

}  // namespace vellora::core
