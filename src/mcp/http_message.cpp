/*
 * Finds a header by name among the request's headers, comparing names case-insensitively and
 * stopping at the first match.
 */
#include "mcp/http_message.hpp"

#include <algorithm>
#include <cctype>

namespace vellora::mcp {

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  // The casts to unsigned char keep std::tolower defined for bytes above 0x7F. The returned view
  // points into the stored value, so it is valid only while the headers live.
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const auto& [key, value] : headers) {
    if (same(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

}  // namespace vellora::mcp
