#pragma once
// JSON as the server speaks it: object members keep the order they were written in.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellora::mcp {

using Json = nlohmann::ordered_json;

// Compact JSON text; broken UTF-8 in a string becomes U+FFFD rather than an exception.
inline std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The member of an object, or nothing (also when the value is not an object).
inline const Json* member(const Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace vellora::mcp
