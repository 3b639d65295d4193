#pragma once
// The query string of an "/event" URL as a JSON object of texts.
#include <string>
#include <string_view>

#include "mcp/json.hpp"

namespace vellora::mcp {

inline constexpr std::size_t MAX_QUERY_PAIRS = 16;

// application/x-www-form-urlencoded decoding of one name or value: "+" is a space, percent escapes
// are decoded, and bytes that are not valid UTF-8 become U+FFFD.
std::string form_decode(std::string_view text);

// Splits at "&", skips empty pieces, reads the first 16 pairs; a repeated name keeps its first value.
Json parse_form_query(std::string_view query);

// Invalid sequences replaced by U+FFFD, one per maximal invalid subpart.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vellora::mcp
