#pragma once
// Compact JSON text for event payloads; invalid UTF-8 is replaced rather than throwing.
#include <string>

#include <nlohmann/json.hpp>

namespace vellora::live {

inline std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vellora::live
