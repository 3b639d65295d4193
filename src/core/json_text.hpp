#pragma once
// The settings document's text forms. Pretty: two-space indentation, "key": value, no trailing
// newline. Compact: no whitespace between tokens. Numbers keep their kind: integers as integers,
// other numbers in the shortest form that reads back to the same value, whole values with ".0".
// Only the quotation mark, the backslash and control characters are escaped; every other character
// is written as UTF-8. The output matches Python's json.dumps(..., ensure_ascii=False) with
// indent=2 (pretty) or separators=(",", ":") (compact).
#include <nlohmann/json.hpp>
#include <string>

namespace vellora::core {

// Writing stops soon after the text grows longer than `stop_after` bytes: a caller that refuses
// longer texts never builds one much larger than its limit.
std::string pretty_json(const nlohmann::ordered_json& value, std::size_t stop_after = std::string::npos);
std::string compact_json(const nlohmann::ordered_json& value, std::size_t stop_after = std::string::npos);

// One floating-point number as written in both forms ("1.0", "0.35", "1e+16", "1.5e-07").
std::string format_double(double value);

}  // namespace vellora::core
