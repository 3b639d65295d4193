/*
 * Turns a URL query into a JSON object of texts. parse_form_query splits the query at "&" and
 * passes each name and value to form_decode. form_decode turns "+" and percent escapes into raw
 * bytes, then hands them to utf8_lossy, which puts REPLACEMENT in place of each invalid UTF-8
 * sequence.
 */
#include "mcp/form_query.hpp"

namespace vellora::mcp {
namespace {

// Returns -1 for a non-hex character, so form_decode can leave a "%" that is not followed by two
// hex digits unchanged.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the first continuation byte
    // Lead bytes C0, C1 and F5 to FF reach the else branch and become one REPLACEMENT each. The
    // narrowed bounds for E0, ED, F0 and F4 reject overlong forms, surrogates and code points
    // above U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t k = i + 1;
    std::size_t seen = 0;
    // A sequence cut off by the end of the input also leaves seen below needed, so it gets a
    // single replacement.
    while (seen < needed && k < n) {
      const unsigned char c = at(k);
      const unsigned char lo = seen == 0 ? low : 0x80;
      const unsigned char hi = seen == 0 ? high : 0xBF;
      if (c < lo || c > hi) break;
      ++seen;
      ++k;
    }
    if (seen == needed) {
      out.append(bytes.substr(i, k - i));
    } else {
      out += REPLACEMENT;  // the maximal invalid subpart; the byte that broke it starts afresh
    }
    // For the bytes E2 82 41, the 41 breaks the sequence, so E2 82 becomes one REPLACEMENT. i then
    // points at 41, which is copied as ASCII.
    i = k;
  }
  return out;
}

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%e9" alone yields the byte E9, which utf8_lossy later replaces because its continuation
      // bytes are missing.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);  // a "%" without two hex digits stays as written
    }
  }
  // Validating after decoding lets a character spread over several escapes, such as "%C3%A9", pass
  // as one sequence.
  return utf8_lossy(bytes);
}

Json parse_form_query(std::string_view query) {
  Json pairs = Json::object();
  std::size_t read = 0;
  std::size_t start = 0;
  // Using "<=" still visits a trailing empty piece, which is skipped. Only non-empty pieces count
  // toward MAX_QUERY_PAIRS.
  while (start <= query.size() && read < MAX_QUERY_PAIRS) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    ++read;
    const std::size_t equals = piece.find('=');
    std::string name = form_decode(piece.substr(0, equals));
    // A piece with no "=" gives its name an empty value. For example, "a&a=2" gives a:"" because
    // the first value is kept.
    std::string value = equals == std::string_view::npos ? std::string() : form_decode(piece.substr(equals + 1));
    if (!pairs.contains(name)) pairs[name] = std::move(value);
  }
  return pairs;
}

}  // namespace vellora::mcp
