/*
 * Turns a request path into an asset table key in two stages: request_name strips the query and
 * fragment, percent-decodes and repairs UTF-8 before trimming slashes, and table_key splits the
 * name on either slash kind into a normalized key.
 */
#include "assets/request_path.hpp"

#include <optional>

namespace vellora::assets {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 with `consumed` set to the length of
// the maximal invalid subpart to replace.
std::size_t valid_sequence(std::string_view s, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  // Tighter bounds on the second byte exclude overlong forms (E0, F0), UTF-16 surrogates (ED) and
  // code points above U+10FFFF (F4).
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF cannot start a sequence; each becomes one U+FFFD.
    consumed = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const bool in_range = i < s.size() && (i == 1 ? byte(i) >= low && byte(i) <= high
                                                  : byte(i) >= 0x80 && byte(i) <= 0xBF);
    if (!in_range) {
      // Example: E2 82 41 stops at the third byte, so E2 82 become one U+FFFD and "A" is read
      // next; a sequence cut off by the end of input also stops here.
      consumed = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence(bytes.substr(i), consumed);
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += consumed;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One pass only: "%2541" gives "%41", not "A"; "%4" or "%zz" stays as written.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string request_name(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  // Decoding can yield any bytes, so the UTF-8 repair must come after it.
  std::string name = to_valid_utf8(percent_decode(path));
  if (!name.empty() && name.back() == '/') name.pop_back();
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

std::string table_key(std::string_view name) {
  std::string key;
  std::size_t start = 0;
  // `<=` also takes the segment after the last separator; consecutive separators give empty
  // segments, which are dropped.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key.push_back('/');
      key.append(segment);
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace vellora::assets
