/*
 * Helpers that tool handlers use to read their arguments and check them against the character's
 * state JSON. They fetch strings, collect ids from arrays of objects, check that a value is among
 * those ids with a readable error, and cut text to a UTF-16 length. Lookups that find nothing
 * return an empty list, null or default values rather than failing. Only require_string_arg and
 * check_listed produce error messages.
 */
#include "mcp/tool_checks.hpp"

#include <charconv>

#include "live/sanitize_text.hpp"
#include "live/utf8.hpp"

namespace vellora::mcp {

Expected<std::string> require_string_arg(const Json& arguments, std::string_view name) {
  const Json* value = member(arguments, name);
  // A missing value and a non-string value get the same message, e.g. "\"motion\" must be a
  // string."
  if (!value || !value->is_string()) return fail("\"" + std::string(name) + "\" must be a string.");
  return value->get<std::string>();
}

std::vector<std::string> collect_string_field(const Json* array, std::string_view field) {
  std::vector<std::string> ids;
  // A missing or non-array value gives an empty list. Elements whose field is absent or not a
  // string are skipped.
  if (!array || !array->is_array()) return ids;
  for (const Json& element : *array) {
    const Json* value = member(element, field);
    if (value && value->is_string()) ids.push_back(value->get<std::string>());
  }
  return ids;
}

std::vector<std::string> collect_string_field(const Json& state, std::string_view array_name,
                                              std::string_view field) {
  return collect_string_field(member(state, array_name), field);
}

Expected<void> check_listed(std::string_view kind, std::string_view value, const std::vector<std::string>& ids) {
  // An empty list is its own error rather than an empty "Available" list: kind "motion" gives
  // "This character has no motions."
  if (ids.empty()) return fail("This character has no " + std::string(kind) + "s.");
  for (const auto& id : ids) {
    if (id == value) return {};
  }
  // The rejected value is passed through sanitize_text with 40 before it is quoted; the ids are
  // listed as they are, joined by ", ".
  return fail("Unknown " + std::string(kind) + " \"" + live::sanitize_text(value, 40) +
              "\". Available: " + join_names(ids) + ".");
}

std::string cut_to_utf16_units(std::string_view cleaned, std::size_t units) {
  std::size_t pos = 0, counted = 0;
  while (pos < cleaned.size()) {
    std::size_t next = pos;
    // Code points above U+FFFF take two UTF-16 units. With units 3, "ab" followed by such a
    // character stops after "ab", since 2 + 2 > 3.
    const std::size_t width = live::utf8::next(cleaned, next) > 0xFFFF ? 2 : 1;
    if (counted + width > units) break;
    counted += width;
    pos = next;
  }
  // White space is trimmed after cutting, so the result can be shorter than the limit allows.
  return std::string(live::trim_unicode_white_space(cleaned.substr(0, pos)));
}

const Json* find_by_id(const Json& state, std::string_view array_name, std::string_view id) {
  const Json* array = member(state, array_name);
  if (!array || !array->is_array()) return nullptr;
  for (const Json& element : *array) {
    const Json* element_id = member(element, "id");
    if (element_id && element_id->is_string() && element_id->get_ref<const std::string&>() == id) return &element;
  }
  return nullptr;
}

std::pair<double, double> param_range(const Json* entry) {
  auto read = [entry](std::string_view name, double fallback) {
    const Json* value = entry ? member(*entry, name) : nullptr;
    return value && value->is_number() ? value->get<double>() : fallback;
  };
  // A missing entry, or a min or max that is not a number, falls back to -1 or 1, each on its own.
  // So {"min": 0} gives (0, 1).
  return {read("min", -1.0), read("max", 1.0)};
}

bool is_hex_colour(std::string_view text) {
  // Only '#' followed by six hex digits of either case passes: "#1a2B3c" does, "#abc" does not.
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

const ShapeRange* find_shape_range(std::string_view name) {
  for (const auto& range : TOOL_SHAPE_RANGES) {
    if (range.name == name) return &range;
  }
  return nullptr;
}

namespace {
template <class T>
std::string join(std::span<const T> names) {
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}
}  // namespace

std::string join_names(std::span<const std::string> names) { return join(names); }
std::string join_names(std::span<const std::string_view> names) { return join(names); }

std::string number_text(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // std::to_chars without a format writes the shortest text that reads back to the same double, so
  // 0.5 gives "0.5". If it reports an error, the text is "0".
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace vellora::mcp
