#pragma once
// Small helpers the tools share: reading arguments, listing ids of the reported state, checking a
// value against them, and writing numbers and lists into messages.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.hpp"
#include "mcp/json.hpp"
#include "mcp/tool_tables.hpp"

namespace vellora::mcp {

// The string argument, or "\"<name>\" must be a string.".
Expected<std::string> require_string_arg(const Json& arguments, std::string_view name);

// The string values of `field` of every element of the state array `array_name`, in order; elements
// without that field as a string are skipped. A missing array (or state) gives an empty list.
std::vector<std::string> collect_string_field(const Json& state, std::string_view array_name,
                                              std::string_view field);
// The same over an array value itself.
std::vector<std::string> collect_string_field(const Json* array, std::string_view field);

// "This character has no <kind>s." for an empty list; "Unknown <kind> "<value>". Available: ..."
// when the value is not among the ids.
Expected<void> check_listed(std::string_view kind, std::string_view value, const std::vector<std::string>& ids);

// The first element of the state array whose "id" equals `id`.
const Json* find_by_id(const Json& state, std::string_view array_name, std::string_view id);

// "min" and "max" of a "params" entry; -1 and 1 where missing or not numbers.
std::pair<double, double> param_range(const Json* entry);

// A cleaned text (live::sanitize_text) as the pages keep it: its first `units` UTF-16 code units,
// one fewer where the cut would split a surrogate pair, trimmed. The speech bubble shows at most 200
// units of what it is sent and a design's name holds at most 40, so a tool that answers with the
// text answers with what viewers see.
std::string cut_to_utf16_units(std::string_view cleaned, std::size_t units);

// Exactly "#" and six hexadecimal digits of either case.
bool is_hex_colour(std::string_view text);

const ShapeRange* find_shape_range(std::string_view name);

std::string join_names(std::span<const std::string> names);
std::string join_names(std::span<const std::string_view> names);

// Shortest decimal form that reads back as the same number; whole numbers without a fraction.
std::string number_text(double value);

}  // namespace vellora::mcp
