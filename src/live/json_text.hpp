#pragma once
// Compact JSON text for event payloads; invalid UTF-8 is replaced rather than throwing.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellora::live {

inline std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Appends a JSON string literal (quotes included); invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vellora::live
