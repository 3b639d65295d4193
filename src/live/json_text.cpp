/*
 * Writes text as a quoted JSON string literal, escaping quotes, backslashes and control bytes, and
 * passes non-ASCII bytes through the UTF-8 helpers.
 */
#include "live/json_text.hpp"

#include "live/utf8.hpp"

namespace vellora::live {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      // utf8::next advances pos itself, so the loop continues without the ++pos below.
      utf8::append(out, utf8::next(text, pos));
      continue;
    }
    ++pos;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

}  // namespace vellora::live
